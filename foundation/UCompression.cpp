#include "foundation/UCompression.h"

#include "platform/classes/Streams.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace qz {

namespace {

constexpr uInt ChunkSize = 64 * 1024;

int ZLevel(TZCompressionLevel level) {
  switch (level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

int ZWindowBits(TZStreamType framing) {
  switch (framing) {
    case zsGZip: return 31;
    case zsRaw: return -15;
    default: return 15;
  }
}

// Input of deflate and inflate: a memory stream's memory in one piece, other streams in chunks.
class TZInput {
 public:
  explicit TZInput(TStream& source) : source_(source), memory_(dynamic_cast<TCustomMemoryStream*>(&source)) {
    if (memory_) {
      start_ = memory_->Position();
      Int64 left = std::max<Int64>(0, memory_->Size() - start_);
      data_ = static_cast<Bytef*>(memory_->Memory()) + start_;
      length_ = static_cast<uInt>(left);
    }
  }

  // The next piece of input; empty at the end.
  void Next(Bytef*& data, uInt& length) {
    if (memory_) {
      data = data_;
      length = length_;
      handedOut_ += length_;
      length_ = 0;
      return;
    }
    buffer_.resize(ChunkSize);
    Integer n = source_.Read(buffer_.data(), static_cast<Integer>(ChunkSize));
    data = buffer_.data();
    length = static_cast<uInt>(std::max<Integer>(n, 0));
  }

  // Puts the source right after the consumed input, given the bytes of the last piece not consumed.
  void GiveBack(uInt unconsumed) {
    if (memory_) memory_->SetPosition(start_ + handedOut_ - unconsumed);
    else if (unconsumed > 0) source_.Seek(-static_cast<Int64>(unconsumed), soCurrent);
  }

 private:
  TStream& source_;
  TCustomMemoryStream* memory_;
  Int64 start_ = 0;
  Bytef* data_ = nullptr;
  uInt length_ = 0;
  Int64 handedOut_ = 0;
  std::vector<Bytef> buffer_;
};

// Output of deflate: straight into a memory stream's memory (grown in place), else through a buffer.
class TZOutput {
 public:
  explicit TZOutput(TStream& target) : target_(target), memory_(dynamic_cast<TMemoryStream*>(&target)) {
    if (memory_) position_ = memory_->Position();
    else buffer_.resize(ChunkSize);
  }

  // Makes output space in zs when it is used up.
  void Provide(z_stream& zs) {
    if (zs.avail_out > 0 && zs.next_out) return;
    Drain(zs);
    if (memory_) {
      if (memory_->Size() - position_ <= 0) {
        memory_->SetSize(memory_->Size() + ChunkSize);
        memory_->SetSize(memory_->Capacity());
      }
      zs.next_out = static_cast<Bytef*>(memory_->Memory()) + position_;
      zs.avail_out = static_cast<uInt>(std::min<Int64>(memory_->Size() - position_, 1 << 30));
    } else {
      zs.next_out = buffer_.data();
      zs.avail_out = ChunkSize;
    }
    given_ = zs.avail_out;
  }

  // Takes what deflate produced since the last Provide.
  void Drain(z_stream& zs) {
    uInt produced = given_ - zs.avail_out;
    given_ = zs.avail_out;
    if (produced == 0) return;
    if (memory_) {
      position_ += produced;
    } else {
      target_.WriteBuffer(zs.next_out - produced, static_cast<Integer>(produced));
      zs.avail_out = 0;  // the buffer is reused from its start
      given_ = 0;
    }
  }

  void Finish(z_stream& zs) {
    Drain(zs);
    if (memory_) {
      memory_->SetSize(position_);
      memory_->SetPosition(position_);
    }
  }

 private:
  TStream& target_;
  TMemoryStream* memory_;
  Int64 position_ = 0;
  uInt given_ = 0;
  std::vector<Bytef> buffer_;
};

void Deflate(z_stream& zs, TZInput& input, TZOutput& output) {
  Bytef* data;
  uInt length;
  for (input.Next(data, length); length > 0; input.Next(data, length)) {
    zs.next_in = data;
    zs.avail_in = length;
    while (zs.avail_in > 0) {
      output.Provide(zs);
      ZCompressCheck(deflate(&zs, Z_NO_FLUSH));
    }
  }
  int result;
  do {
    output.Provide(zs);
    result = ZCompressCheck(deflate(&zs, Z_FINISH));
  } while (result != Z_STREAM_END);
  output.Finish(zs);
  input.GiveBack(zs.avail_in);
}

// The length of a zlib or gzip header at the start of data, or 0 when there is none.
uInt HeaderLength(Bytef* data, uInt length, int windowBits) {
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return 0;
  Bytef unused;  // inflate wants output space, although it stops before the first block
  zs.next_in = data;
  zs.avail_in = length;
  zs.next_out = &unused;
  zs.avail_out = 1;
  int result = inflate(&zs, Z_BLOCK);
  uInt consumed = length - zs.avail_in;
  inflateEnd(&zs);
  return result >= 0 ? consumed : 0;
}

struct TInflateContext {
  TZInput* Input;
  Bytef* First;  // the first piece, after the header
  uInt FirstLength;
  uInt LastLength = 0;  // length of the piece handed out last
  TStream* Target;
};

unsigned InflateIn(void* desc, z_const unsigned char** buf) {
  auto* c = static_cast<TInflateContext*>(desc);
  if (c->First && c->FirstLength > 0) {
    *buf = c->First;
    c->LastLength = c->FirstLength;
    c->First = nullptr;
  } else {
    Bytef* data;
    c->Input->Next(data, c->LastLength);
    *buf = data;
  }
  return c->LastLength;
}

int InflateOut(void* desc, unsigned char* buf, unsigned len) {
  auto* c = static_cast<TInflateContext*>(desc);
  return c->Target->Write(buf, static_cast<Integer>(len)) == static_cast<Integer>(len) ? 0 : 1;
}

void Inflate(TStream& source, TStream& target) {
  TZInput input(source);
  Bytef* data;
  uInt length;
  input.Next(data, length);
  uInt header = HeaderLength(data, length, 15);
  if (header == 0) header = HeaderLength(data, length, 31);

  z_stream zs{};
  std::vector<unsigned char> window(32 * 1024);
  ZDecompressCheck(inflateBackInit(&zs, 15, window.data()));
  TInflateContext context{&input, data + header, length - header, 0, &target};
  int result = inflateBack(&zs, InflateIn, &context, InflateOut, &context);
  inflateBackEnd(&zs);
  if (result != Z_STREAM_END) throw EDecompressionError("error");
  input.GiveBack(zs.avail_in);
}

}  // namespace

int ZCompressCheck(int code) {
  if (code < 0) throw ECompressionError("error");
  return code;
}

int ZDecompressCheck(int code) {
  if (code < 0) throw EDecompressionError("error");
  return code;
}

void CompressStreamEx(TStream& source, TStream& target, TZCompressionLevel level, TZStreamType framing) {
  z_stream zs{};
  ZCompressCheck(deflateInit2(&zs, ZLevel(level), Z_DEFLATED, ZWindowBits(framing), 9, Z_DEFAULT_STRATEGY));
  try {
    TZInput input(source);
    TZOutput output(target);
    Deflate(zs, input, output);
  } catch (...) {
    deflateEnd(&zs);
    throw;
  }
  ZCompressCheck(deflateEnd(&zs));
}

void CompressStream(TStream& source, TStream& target) {
  const Int64 start = target.Position();
  try {
    source.SetPosition(0);
    CompressStreamEx(source, target, zcFastest, zsZLib);
  } catch (...) {
    // Nothing half-written stays behind for the caller to pass on.
    try {
      target.SetSize(start);
    } catch (const std::exception&) {
    }
    target.SetPosition(0);
    throw;
  }
  target.SetPosition(0);
}

bool DecompressOrCopyStream(TStream& source, TStream& target) {
  const Int64 targetStart = target.Position();
  const Int64 targetSize = target.Size();
  bool inflated = false;
  try {
    source.SetPosition(0);
    Inflate(source, target);
    inflated = true;
  } catch (const std::exception&) {
  }
  if (!inflated) {
    source.SetPosition(0);
    if (auto* memory = dynamic_cast<TMemoryStream*>(&target)) {
      memory->LoadFromStream(&source);
    } else {
      target.SetPosition(targetStart);
      target.CopyFrom(&source, 0);
      Int64 end = std::max(target.Position(), targetSize);
      if (target.Size() > end) target.SetSize(end);  // drop what the failed inflation wrote
    }
  }
  target.SetPosition(0);
  return inflated;
}

}  // namespace qz
