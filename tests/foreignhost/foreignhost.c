/* A host written without the project's code. It creates the exchange area with plain shm_open (no lock of
 * any kind), writes an exchange table into it and closes its descriptor; it starts the pipe server and the
 * module, answers the module's 6065 with 6066 and the area's name over the pipe, and once the module has
 * ended it reads the area back, checks the written table and removes the area itself.
 * Usage: foreignhost MODULE TABLEFILE AREANAME. Exit 0 when the module wrote the table back. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { AreaSize = 1000000, FrameMagic = 130599, CommandChannel = 5000, PayloadCount = 21, TimeoutSeconds = 60 };

static const char* HostWindow = "4711";
static const char* Ident = "QZ\\FOREIGN\\";

static void Fail(const char* what) {
  fprintf(stderr, "foreignhost: %s%s%s\n", what, errno ? ": " : "", errno ? strerror(errno) : "");
  exit(1);
}

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

/* ---- the area ---- */

static char table[AreaSize];
static size_t tableLength;

static void CreateArea(const char* shmName, const char* tableFile) {
  FILE* in = fopen(tableFile, "rb");
  if (!in) Fail("cannot read the table file");
  tableLength = fread(table, 1, sizeof table, in);
  fclose(in);
  int fd = shm_open(shmName, O_CREAT | O_EXCL | O_RDWR, 0600);
  if (fd < 0) Fail("shm_open");
  if (ftruncate(fd, AreaSize) != 0) Fail("ftruncate");
  if (pwrite(fd, table, tableLength, 0) != (ssize_t)tableLength) Fail("writing the table");
  close(fd);
}

/* The table's row of a key, up to its line end; empty when missing. */
static size_t Row(const char* text, size_t length, const char* key, const char** row) {
  char start[256];
  snprintf(start, sizeof start, "\r\n\"%s\",", key);
  *row = memmem(text, length, start, strlen(start));
  if (!*row) return 0;
  *row += 2;
  const char* end = memmem(*row, length - (size_t)(*row - text), "\r\n", 2);
  return end ? (size_t)(end - *row) : length - (size_t)(*row - text);
}

static int Contains(const char* text, size_t length, const char* part) {
  return memmem(text, length, part, strlen(part)) != NULL;
}

static int Check(const char* what, int ok) {
  printf("%s: %s\n", what, ok ? "yes" : "NO");
  return ok;
}

/* Reads the area back: it must still exist, keep its size and hold the written table followed by zeros. */
static int CheckArea(const char* shmName) {
  int fd = shm_open(shmName, O_RDONLY, 0);
  if (fd < 0) Fail("the area is gone after the module ended");
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size != AreaSize) Fail("the area changed its size");
  char* area = mmap(NULL, AreaSize, PROT_READ, MAP_SHARED, fd, 0);
  if (area == MAP_FAILED) Fail("mmap");
  close(fd);
  size_t length = strnlen(area, AreaSize);
  int zeros = 1;
  for (size_t i = length; i < AreaSize && zeros; ++i) zeros = area[i] == 0;
  const char *sent, *written;
  size_t sentLength = Row(table, tableLength, "DATA", &sent), writtenLength = Row(area, length, "DATA", &written);
  int ok = Check("zero bytes after the table", zeros);
  ok &= Check("ACTION=WRITE", Contains(area, length, "\r\n\"ACTION\",,\"WRITE\",\r\n"));
  ok &= Check("CalcFileName kept", Contains(area, length, "\r\n\"CalcFileName\",,\"C:\\QZ\\Daten\\Auftrag-2024117.calc\",\r\n"));
  ok &= Check("DATA unchanged", sentLength > 0 && sentLength == writtenLength && !memcmp(sent, written, sentLength));
  sentLength = Row(table, tableLength, "RTFFOOT", &sent);
  writtenLength = Row(area, length, "RTFFOOT", &written);
  ok &= Check("RTFFOOT rewritten", writtenLength > 0 && (sentLength != writtenLength || memcmp(sent, written, sentLength)));
  munmap(area, AreaSize);
  return ok;
}

/* ---- the pipe: one frame is one packet of a SOCK_SEQPACKET socket ---- */

typedef struct {
  char* bytes;
  size_t length, capacity;
} Buffer;

static void Append(Buffer* b, const void* data, size_t n) {
  if (b->length + n > b->capacity) {
    b->capacity = (b->length + n) * 2;
    b->bytes = realloc(b->bytes, b->capacity);
    if (!b->bytes) Fail("out of memory");
  }
  memcpy(b->bytes + b->length, data, n);
  b->length += n;
}

static void AppendInt(Buffer* b, int32_t value) {
  unsigned char le[4] = {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                         (unsigned char)(value >> 24)};
  Append(b, le, 4);
}

/* A value: its variant type (3 integer, 256 8-bit string) and its text form. */
static void AppendValue(Buffer* b, int32_t type, const char* text) {
  AppendInt(b, type);
  AppendInt(b, (int32_t)strlen(text));
  Append(b, text, strlen(text));
}

/* Header, then the message as one array: id, identity, two texts, number, two texts, 21 payload elements. */
static void SendCommand(int pipe, const char* command) {
  Buffer frame = {0};
  int32_t header[6] = {FrameMagic, CommandChannel, CommandChannel, 0, 0, 1};
  for (int i = 0; i < 6; ++i) AppendInt(&frame, header[i]);
  AppendInt(&frame, 1);
  AppendInt(&frame, 0);
  AppendInt(&frame, PayloadCount + 6);
  AppendValue(&frame, 3, "5000");
  AppendValue(&frame, 256, ";;;");
  AppendValue(&frame, 256, "");
  AppendValue(&frame, 256, "");
  AppendValue(&frame, 3, "0");
  AppendValue(&frame, 256, "");
  AppendValue(&frame, 256, "");
  for (int i = 0; i < PayloadCount; ++i) AppendValue(&frame, 256, i == 3 ? command : "");
  if (send(pipe, frame.bytes, frame.length, 0) != (ssize_t)frame.length) Fail("sending the command");
  free(frame.bytes);
}

static void PipePath(char* path, size_t size) {
  const char* runtime = getenv("QZ_RUNTIME_DIR");
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime)
    snprintf(path, size, "%s/pipe/TolvanPipeServer001", runtime);
  else if (xdg && *xdg)
    snprintf(path, size, "%s/qz/pipe/TolvanPipeServer001", xdg);
  else
    snprintf(path, size, "/tmp/qz-%u/pipe/TolvanPipeServer001", (unsigned)getuid());
}

static int Connect(void) {
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  PipePath(address.sun_path, sizeof address.sun_path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket");
  if (connect(fd, (struct sockaddr*)&address, sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

static pid_t Start(char* const argv[]) {
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  return pid;
}

/* The pipe server beside the module, started when the pipe is missing; the connection to it. */
static int ConnectToServer(const char* module, pid_t* server) {
  int pipe = Connect();
  *server = 0;
  if (pipe >= 0) return pipe;
  char program[4096];
  snprintf(program, sizeof program, "%s", module);
  char* slash = strrchr(program, '/');
  snprintf(slash ? slash + 1 : program, sizeof program - (size_t)(slash ? slash + 1 - program : 0), "pipesrv.exe");
  char* argv[] = {program, NULL};
  *server = Start(argv);
  for (double start = Now(); pipe < 0 && Now() - start < 10; usleep(50000)) pipe = Connect();
  if (pipe < 0) Fail("the pipe server did not appear");
  return pipe;
}

/* Serves the module until it ends: its 6065 is answered with 6066 and the area's name. */
static int Serve(int pipe, pid_t module, const char* areaName) {
  char shown[64], exchange[1024];
  snprintf(shown, sizeof shown, "6065<>0<>0<>0<>");
  snprintf(exchange, sizeof exchange, "6066<>0<>0<>0<>%s<>%s<>%s", areaName, Ident, HostWindow);
  static char packet[1 << 20];
  int status = -1, answered = 0;
  for (double start = Now(); Now() - start < TimeoutSeconds;) {
    if (waitpid(module, &status, WNOHANG) == module) break;
    struct pollfd p = {.fd = pipe, .events = POLLIN};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(pipe, packet, sizeof packet, 0);
    if (n <= 0) Fail("the pipe closed");
    if (!answered && memmem(packet, (size_t)n, shown, strlen(shown))) {
      SendCommand(pipe, exchange);
      printf("6065 received, 6066 sent\n");
      answered = 1;
    }
  }
  if (status == -1) {
    kill(module, SIGKILL);
    waitpid(module, &status, 0);
    printf("the module did not end within %d s\n", TimeoutSeconds);
    return 0;
  }
  printf("module ended with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: foreignhost MODULE TABLEFILE AREANAME\n");
    return 2;
  }
  char shmName[256];
  snprintf(shmName, sizeof shmName, "/%s", argv[3]);
  CreateArea(shmName, argv[2]);
  pid_t server;
  int pipe = ConnectToServer(argv[1], &server);
  char* moduleArgv[] = {argv[1], (char*)HostWindow, "2", (char*)Ident, "0", NULL};
  int served = Serve(pipe, Start(moduleArgv), argv[3]);
  close(pipe);
  int written = CheckArea(shmName);
  if (shm_unlink(shmName) != 0) Fail("shm_unlink");
  if (server) waitpid(server, NULL, 0);
  printf("%s\n", served && written ? "written back" : "FAILED");
  return served && written ? 0 : 1;
}
