// The binding of a key code as it stood when its key went down or up. Auto-type tools, on-screen keyboards and
// remapped keys bind a character to a key code for the moment of the key and take it back right after; the toolkit
// reads the keyboard map only when it comes to the server's notice of a change, which may be after the binding was
// taken back or another one made.
// A thread with a connection of its own to the toolkit's display hears, in the server's order, the notices of the
// core keyboard's map changes and every key (raw key events): it reads the binding of a key code bound alone as soon
// as the server tells of it, and notes for each key the binding its key code had then. The toolkit's key takes that
// binding; a key code never bound alone keeps the toolkit's reading.
#include "platform/gui/QtBridge.h"

#include <QKeyEvent>

#include <sys/socket.h>
#include <xcb/xcb.h>
#define explicit explicit_  // a field of that name in the C headers
#include <xcb/xinput.h>
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace qz::gui {

namespace {

using Keysyms = std::vector<xcb_keysym_t>;  // as the core keyboard map orders them; all NoSymbol: nothing bound

bool Before(xcb_timestamp_t a, xcb_timestamp_t b) { return static_cast<int32_t>(a - b) < 0; }

// A key as the watch heard it, with the binding of its key code then: empty where the key code was never bound
// alone (the toolkit's reading holds).
struct HeardKey {
  bool press;
  xcb_keycode_t keycode;
  xcb_timestamp_t time;
  Keysyms binding;
};

// What the connection needs to tell the watch's events apart.
struct Extensions {
  uint8_t keyboard;  // the core keyboard's device
  uint8_t xkbEvents;
  uint8_t xinput;  // the input extension's major opcode
};

class KeymapWatch {
 public:
  KeymapWatch(xcb_connection_t* connection, Extensions extensions)
      : ext_(extensions), connection_(connection), thread_([this] { Run(); }) {}
  ~KeymapWatch() {
    shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);  // ends the thread's wait
    thread_.join();
    xcb_disconnect(connection_);
  }

  // The binding under the key read from the display as (press, keycode, time): the one noted when the thread heard
  // that key; for a key a client sent (never heard) the key code's binding as the thread knows it now. A typed key
  // waits a few milliseconds at most for the thread, but one whose key code a tool binds (bound alone before, or
  // a key the toolkit cannot read) waits up to a quarter second, as the tool's binding may still be on its way.
  // Empty where the key code is not bound alone, or the typed key was not heard in time (the toolkit's reading
  // holds).
  Keysyms BindingOf(bool press, xcb_keycode_t keycode, xcb_timestamp_t time, bool sent, bool unread) {
    constexpr auto kShortWait = std::chrono::milliseconds(5);
    constexpr auto kBorrowedWait = std::chrono::milliseconds(250);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto longestWait = unread || bound_.count(keycode) ? kBorrowedWait : kShortWait;
    const auto find = [&] {
      return std::find_if(keys_.begin(), keys_.end(),
                          [&](const HeardKey& k) {
                            return k.press == press && k.keycode == keycode && k.time == time;
                          });
    };
    if (!sent)
      changed_.wait_for(lock, longestWait,
                        [&] { return find() != keys_.end() || ended_ || (heardAny_ && Before(time, lastHeard_)); });
    const auto found = find();
    if (found == keys_.end()) {
      const auto bound = bound_.find(keycode);
      return !sent || bound == bound_.end() ? Keysyms() : bound->second;
    }
    Keysyms binding = std::move(found->binding);
    keys_.erase(keys_.begin(), found + 1);
    return binding;
  }

 private:
  static constexpr std::size_t kKept = 4096;  // keys heard, not yet taken (another window's too)

  void Run() {
    std::deque<xcb_generic_event_t*> events;  // read, not yet handled
    for (;;) {
      if (events.empty()) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection_);
        if (!event) break;
        events.push_back(event);
      }
      xcb_generic_event_t* event = events.front();
      events.pop_front();
      Handle(event, events);
      std::free(event);
    }
    for (xcb_generic_event_t* event : events) std::free(event);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  void Handle(const xcb_generic_event_t* event, std::deque<xcb_generic_event_t*>& later) {
    if (event->response_type == XCB_GE_GENERIC) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
      if (raw->extension == ext_.xinput &&
          (raw->event_type == XCB_INPUT_RAW_KEY_PRESS || raw->event_type == XCB_INPUT_RAW_KEY_RELEASE))
        Heard(raw->event_type == XCB_INPUT_RAW_KEY_PRESS, static_cast<xcb_keycode_t>(raw->detail), raw->time);
      return;
    }
    if ((event->response_type & 0x7f) != ext_.xkbEvents) return;
    const auto* m = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
    if (m->deviceID != ext_.keyboard) return;
    if (m->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) return KeyboardSwitched(later);
    if (m->xkbType != XCB_XKB_MAP_NOTIFY || !(m->changed & XCB_XKB_MAP_PART_KEY_SYMS)) return;
    if (m->nKeySyms == 1) return BoundAlone(m->firstKeySym, later);
    // a new layout: every key code in it is the keyboard's own again
    std::lock_guard<std::mutex> lock(mutex_);
    for (int k = m->firstKeySym; k < m->firstKeySym + m->nKeySyms; ++k) bound_.erase(static_cast<xcb_keycode_t>(k));
  }

  // A key code bound alone: its binding as the server has it now. When the server told of a later change of it
  // before it answered, the answer may be that change's: then nothing is bound until that notice, so that the key
  // types nothing rather than another character.
  void BoundAlone(xcb_keycode_t keycode, std::deque<xcb_generic_event_t*>& later) {
    Keysyms read = ReadBindings(keycode, 1, later);
    std::lock_guard<std::mutex> lock(mutex_);
    Keysyms& binding = bound_[keycode];
    if (read.empty() || Touched(keycode, later)) {
      binding.assign(binding.empty() ? 1 : binding.size(), XKB_KEY_NoSymbol);
      return;
    }
    binding = std::move(read);
  }

  // The core keyboard now follows another device (a second keyboard, an auto-type tool's device). A key code bound
  // alone through the core keyboard was bound on every device, so its binding holds; one the device has otherwise
  // (bound on that device alone) is taken as the device has it, unless a later change of it may show in the answer.
  void KeyboardSwitched(std::deque<xcb_generic_event_t*>& later) {
    if (bound_.empty()) return;
    const xcb_keycode_t first = bound_.begin()->first, last = bound_.rbegin()->first;
    const int count = last - first + 1;
    const Keysyms read = ReadBindings(first, count, later);
    if (read.empty()) return;
    const std::size_t per = read.size() / static_cast<std::size_t>(count);
    if (per == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [keycode, binding] : bound_) {
      const auto at = read.begin() + static_cast<std::ptrdiff_t>((keycode - first) * per);
      if (!Touched(keycode, later)) binding.assign(at, at + static_cast<std::ptrdiff_t>(per));
    }
  }

  // Whether a notice read while waiting for an answer changes the key code's binding (a device switch does not).
  bool Touched(xcb_keycode_t keycode, const std::deque<xcb_generic_event_t*>& later) const {
    for (const xcb_generic_event_t* event : later) {
      if ((event->response_type & 0x7f) != ext_.xkbEvents) continue;
      const auto* m = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
      if (m->deviceID == ext_.keyboard && m->xkbType == XCB_XKB_MAP_NOTIFY &&
          (m->changed & XCB_XKB_MAP_PART_KEY_SYMS) && keycode >= m->firstKeySym &&
          keycode < m->firstKeySym + m->nKeySyms)
        return true;
    }
    return false;
  }

  // The bindings of `count` key codes from `first` as the server has them now; the events the server sent before
  // its answer join `later`. Empty where the server did not answer.
  Keysyms ReadBindings(xcb_keycode_t first, int count, std::deque<xcb_generic_event_t*>& later) {
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<uint8_t>(count)), nullptr);
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) later.push_back(event);
    if (!reply) return {};
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    Keysyms read(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
    return read;
  }

  void Heard(bool press, xcb_keycode_t keycode, xcb_timestamp_t time) {
    const auto bound = bound_.find(keycode);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      keys_.push_back({press, keycode, time, bound == bound_.end() ? Keysyms() : bound->second});
      if (keys_.size() > kKept) keys_.pop_front();
      lastHeard_ = time;
      heardAny_ = true;
    }
    changed_.notify_all();
  }

  const Extensions ext_;
  xcb_connection_t* connection_;
  std::mutex mutex_;
  std::map<xcb_keycode_t, Keysyms> bound_;  // each key code bound alone, as bound now; changed by the thread only
  std::condition_variable changed_;
  std::deque<HeardKey> keys_;
  xcb_timestamp_t lastHeard_ = 0;
  bool heardAny_ = false;
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// Keys clients sent, read from the display and not yet delivered by the toolkit (the GUI thread's).
std::deque<ReadKey>& SentKeys() {
  static std::deque<ReadKey> sent;
  return sent;
}

std::unique_ptr<KeymapWatch>& Watch() {
  static std::unique_ptr<KeymapWatch> watch;
  return watch;
}

// Hears every change to the core keyboard's keysyms and every key on the display; none without XKB or XI 2.
bool HearKeysAndMaps(xcb_connection_t* c, Extensions* ext) {
  auto* used =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool xkb = used && used->supported;
  std::free(used);
  auto* xi = xkb ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr) : nullptr;
  const bool xi2 = xi && xi->major_version >= 2;
  std::free(xi);
  auto* device = xi2 ? xcb_xkb_get_device_info_reply(
                           c, xcb_xkb_get_device_info(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0), nullptr)
                     : nullptr;
  if (!device) return false;
  ext->keyboard = device->deviceID;
  std::free(device);
  ext->xkbEvents = xcb_get_extension_data(c, &xcb_xkb_id)->first_event;
  ext->xinput = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
  const uint16_t kinds = XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY;
  xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kinds, 0, kinds, XCB_XKB_MAP_PART_KEY_SYMS,
                        XCB_XKB_MAP_PART_KEY_SYMS, nullptr);
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } keys{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  return !xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &keys.head));
}

// The keysym of the binding that the key's modifiers pick (the event's state: Shift, Lock on a letter, the third
// level, the second group), as the core keyboard map lays them out. A group or third level the binding lacks falls
// back to the first, as the server does; a level without a keysym of its own is the first one's, upper-cased.
xcb_keysym_t PickedKeysym(const Keysyms& keysyms, quint32 state) {
  const auto at = [&](std::size_t i) { return i < keysyms.size() ? keysyms[i] : XKB_KEY_NoSymbol; };
  const std::size_t group = (state >> 13) & 3 && at(2) != XKB_KEY_NoSymbol ? 2 : 0;
  const std::size_t base = (state & XCB_MOD_MASK_5) && at(4 + group) != XKB_KEY_NoSymbol ? 4 + group : group;
  const xcb_keysym_t lower = at(base);
  const xcb_keysym_t upper = at(base + 1) != XKB_KEY_NoSymbol ? at(base + 1) : xkb_keysym_to_upper(lower);
  const bool letter = xkb_keysym_to_upper(lower) != lower;
  const bool shift = ((state & XCB_MOD_MASK_SHIFT) != 0) != (letter && (state & XCB_MOD_MASK_LOCK));
  return shift ? upper : lower;
}

}  // namespace

void WatchKeymap() {
  if (Watch()) return;
  const std::string display = ToolkitDisplayName();
  if (display.empty()) return;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  Extensions ext{};
  if (xcb_connection_has_error(c) || !HearKeysAndMaps(c, &ext)) {
    xcb_disconnect(c);
    return;
  }
  Watch() = std::make_unique<KeymapWatch>(c, ext);
}

void KeySentByClient(bool press, quint32 keycode, quint64 time) {
  constexpr std::size_t kKept = 64;  // sent keys the toolkit has not delivered (another window's too)
  std::deque<ReadKey>& sent = SentKeys();
  sent.push_back({press, keycode, time});
  if (sent.size() > kKept) sent.pop_front();
}

std::optional<BoundKey> BoundKeyOf(const QKeyEvent* e) {
  if (!Watch()) return std::nullopt;
  const bool press = e->type() == QEvent::KeyPress;
  std::deque<ReadKey>& sentKeys = SentKeys();
  const auto sent = std::find_if(sentKeys.begin(), sentKeys.end(), [&](const ReadKey& k) { return k.Is(e); });
  const bool bySender = sent != sentKeys.end();
  if (bySender) sentKeys.erase(sentKeys.begin(), sent + 1);
  const bool unread = e->key() == 0 || e->key() == Qt::Key_unknown;
  const Keysyms binding = Watch()->BindingOf(press, static_cast<xcb_keycode_t>(e->nativeScanCode()),
                                             static_cast<xcb_timestamp_t>(e->timestamp()), bySender, unread);
  if (binding.empty()) return std::nullopt;
  const xcb_keysym_t keysym = PickedKeysym(binding, e->nativeModifiers());
  if (keysym == XKB_KEY_NoSymbol) return BoundKey{};
  char utf8[8] = {};
  if (xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) <= 1) return std::nullopt;  // a key without a character
  const QString character = QString::fromUtf8(utf8);
  return BoundKey{character.size() == 1 ? character.at(0).toUpper().unicode() : 0, character};
}

}  // namespace qz::gui
