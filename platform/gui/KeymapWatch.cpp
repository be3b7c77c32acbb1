// The binding of a spare key code as it stood when its key went down or up. Auto-type tools, on-screen keyboards
// and remapped keys bind a character to a key code without a place on the keyboard for the moment of the key and
// take it back right after; the toolkit reads the keyboard map only when it comes to the server's notice of a
// change, which may be after the binding was taken back or another one made.
// A thread of its own, on a connection of its own, reads the binding of each single key code as soon as the server
// tells of its change. The toolkit's connection hears of the same changes in their order among the keys: each key
// read from it is noted with the last change of its key code before it, and takes the binding that change made.
#include "platform/gui/QtBridge.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <sys/socket.h>
#include <xcb/xcb.h>
#define explicit explicit_  // a field of that name in the C header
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

using Keysyms = std::vector<xcb_keysym_t>;  // by level

// A change of one key code's binding: the server's time of it, and how many changes of the same key code came
// before it at that time.
struct Change {
  xcb_timestamp_t time;
  int ordinal;
};

bool Before(Change a, Change b) {
  return static_cast<int32_t>(a.time - b.time) < 0 || (a.time == b.time && a.ordinal < b.ordinal);
}

// Reads each change of a single key code's binding on its own connection, at once.
class KeymapWatch {
 public:
  KeymapWatch(xcb_connection_t* connection, uint8_t keyboard)
      : keyboard_(keyboard), connection_(connection), thread_([this] { Run(); }) {}
  ~KeymapWatch() {
    shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);  // ends the thread's wait
    thread_.join();
    xcb_disconnect(connection_);
  }

  // The core keyboard's XKB device.
  const uint8_t keyboard_;

  // What the change of `keycode` bound, once the thread has read it (it waits a little for that); none where the
  // key code is still bound so (the toolkit has read that binding) or the change is no longer kept.
  std::optional<Keysyms> BindingOf(xcb_keycode_t keycode, Change change) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto missed = missed_.find(keycode);
    if (missed != missed_.end() && !Before(missed->second, change) && !Before(change, missed->second))
      return std::nullopt;  // waited for once already (a change from before this connection was made)
    if (!changed_.wait_for(lock, std::chrono::milliseconds(250), [&] { return ended_ || Read(keycode, change); })) {
      missed_[keycode] = change;
      return std::nullopt;
    }
    auto latest = latest_.find(keycode);
    if (latest == latest_.end() || !Before(change, latest->second)) return std::nullopt;
    for (const Binding& b : bindings_) {
      if (b.keycode == keycode && b.change.time == change.time && b.change.ordinal == change.ordinal) return b.keysyms;
    }
    return std::nullopt;
  }

 private:
  struct Binding {
    xcb_keycode_t keycode;
    Change change;
    Keysyms keysyms;
  };
  static constexpr std::size_t kKept = 256;

  bool Read(xcb_keycode_t keycode, Change change) const {
    auto latest = latest_.find(keycode);
    return latest != latest_.end() && !Before(latest->second, change);
  }

  // A single key code's change, when the event is one.
  std::optional<xcb_keycode_t> SingleKeyChange(const xcb_generic_event_t* event) const {
    const auto* m = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
    if ((event->response_type & 0x7f) != base_ || m->xkbType != XCB_XKB_MAP_NOTIFY || m->deviceID != keyboard_ ||
        !(m->changed & XCB_XKB_MAP_PART_KEY_SYMS) || m->nKeySyms != 1)
      return std::nullopt;
    return m->firstKeySym;
  }

  void Run() {
    base_ = xcb_get_extension_data(connection_, &xcb_xkb_id)->first_event;
    std::deque<xcb_generic_event_t*> events;
    for (;;) {
      if (events.empty()) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection_);
        if (!event) break;
        events.push_back(event);
      }
      xcb_generic_event_t* event = events.front();
      events.pop_front();
      if (std::optional<xcb_keycode_t> keycode = SingleKeyChange(event))
        Keep(*keycode, reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->time, ReadBinding(*keycode, events));
      std::free(event);
    }
    for (xcb_generic_event_t* event : events) std::free(event);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  // The key code's binding as the server has it now. When the server told of a later change of it before it
  // answered (its notice waits among `later`), the answer may be that change's: then nothing is bound, so that
  // the key types nothing rather than another character. Empty where the server did not answer.
  Keysyms ReadBinding(xcb_keycode_t keycode, std::deque<xcb_generic_event_t*>& later) {
    const xcb_get_keyboard_mapping_cookie_t asked = xcb_get_keyboard_mapping(connection_, keycode, 1);
    auto* reply = xcb_get_keyboard_mapping_reply(connection_, asked, nullptr);
    if (!reply) return {};
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    Keysyms bound(keysyms, keysyms + reply->keysyms_per_keycode);
    std::free(reply);
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) later.push_back(event);
    for (const xcb_generic_event_t* event : later) {
      if (SingleKeyChange(event) == keycode) return Keysyms(bound.size(), XKB_KEY_NoSymbol);
    }
    return bound;
  }

  void Keep(xcb_keycode_t keycode, xcb_timestamp_t time, Keysyms keysyms) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto latest = latest_.find(keycode);
      const bool sameTime = latest != latest_.end() && latest->second.time == time;
      const Change change{time, sameTime ? latest->second.ordinal + 1 : 0};
      latest_[keycode] = change;
      bindings_.push_back({keycode, change, std::move(keysyms)});
      if (bindings_.size() > kKept) bindings_.pop_front();
    }
    changed_.notify_all();
  }

  uint8_t base_ = 0;
  xcb_connection_t* connection_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Binding> bindings_;
  std::map<xcb_keycode_t, Change> latest_;  // the last change read of each key code
  std::map<xcb_keycode_t, Change> missed_;  // a change waited for in vain
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// A key read from the toolkit's connection after a change of its key code's binding.
struct BoundKey {
  bool press;
  xcb_keycode_t keycode;
  xcb_timestamp_t time;
  Change change;
};

class KeymapFilter;
struct Keymap {
  std::unique_ptr<KeymapWatch> watch;
  std::unique_ptr<KeymapFilter> filter;  // before the watch it asks goes
};
Keymap& K() {
  static Keymap keymap;
  return keymap;
}

// Notes, on the toolkit's connection, the changes of single key codes, and the keys read after them (told by the
// filter that reads the display's keys).
class KeymapFilter : public QAbstractNativeEventFilter {
 public:
  explicit KeymapFilter(xcb_connection_t* toolkit) : base_(xcb_get_extension_data(toolkit, &xcb_xkb_id)->first_event) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == base_) XkbRead(event);
    return false;
  }

  void KeyRead(bool press, xcb_keycode_t keycode, xcb_timestamp_t time) {
    auto last = changes_.find(keycode);
    if (last == changes_.end()) return;
    keys_.push_back({press, keycode, time, last->second});
    if (keys_.size() > kKept) keys_.pop_front();
  }

  // The change a key read from the display came after, when its key code was bound alone; taken once.
  std::optional<std::pair<xcb_keycode_t, Change>> Take(bool press, quint32 keycode, quint64 time) {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const BoundKey& k) {
      return k.press == press && k.keycode == keycode && k.time == static_cast<xcb_timestamp_t>(time);
    });
    if (it == keys_.end()) return std::nullopt;
    const std::pair<xcb_keycode_t, Change> found{it->keycode, it->change};
    keys_.erase(keys_.begin(), it + 1);
    return found;
  }

 private:
  static constexpr std::size_t kKept = 256;

  void XkbRead(const xcb_generic_event_t* event) {
    const auto* m = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
    if (m->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) return changes_.clear();  // another keyboard: its own map
    if (m->xkbType != XCB_XKB_MAP_NOTIFY || m->deviceID != K().watch->keyboard_ ||
        !(m->changed & XCB_XKB_MAP_PART_KEY_SYMS))
      return;
    if (m->nKeySyms != 1) {  // a new layout: every key code in it is the keyboard's own again
      for (int k = m->firstKeySym; k < m->firstKeySym + m->nKeySyms; ++k) changes_.erase(static_cast<xcb_keycode_t>(k));
      return;
    }
    auto last = changes_.find(m->firstKeySym);
    const int ordinal = last != changes_.end() && last->second.time == m->time ? last->second.ordinal + 1 : 0;
    changes_[m->firstKeySym] = Change{m->time, ordinal};
  }

  const uint8_t base_;
  std::map<xcb_keycode_t, Change> changes_;  // the last change of each key code bound alone
  std::deque<BoundKey> keys_;
};

// A connection that hears of every change to the core keyboard's keysyms, and that keyboard's device; none
// without XKB.
std::pair<xcb_connection_t*, uint8_t> KeymapConnection() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const auto use = [c] { return xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION); };
  auto* used = xcb_connection_has_error(c) ? nullptr : xcb_xkb_use_extension_reply(c, use(), nullptr);
  const auto info = [c] { return xcb_xkb_get_device_info(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0); };
  auto* device = used && used->supported ? xcb_xkb_get_device_info_reply(c, info(), nullptr) : nullptr;
  std::free(used);
  if (!device) {
    xcb_disconnect(c);
    return {nullptr, 0};
  }
  const uint8_t keyboard = device->deviceID;
  std::free(device);
  const uint16_t kinds = XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kinds, 0, kinds, XCB_XKB_MAP_PART_KEY_SYMS,
                        XCB_XKB_MAP_PART_KEY_SYMS, nullptr);
  xcb_flush(c);
  return {c, keyboard};
}

}  // namespace

void WatchKeymap(xcb_connection_t* toolkit) {
  if (K().watch) return;
  const auto [connection, keyboard] = KeymapConnection();
  if (!connection) return;
  K().watch = std::make_unique<KeymapWatch>(connection, keyboard);
  K().filter = std::make_unique<KeymapFilter>(toolkit);
  qGuiApp->installNativeEventFilter(K().filter.get());
}

void KeyReadAfterRebinding(bool press, quint32 keycode, quint64 time) {
  if (K().filter)
    K().filter->KeyRead(press, static_cast<xcb_keycode_t>(keycode), static_cast<xcb_timestamp_t>(time));
}

std::optional<QString> BoundKeyText(const QKeyEvent* e) {
  if (!K().filter) return std::nullopt;
  const auto key = K().filter->Take(e->type() == QEvent::KeyPress, e->nativeScanCode(), e->timestamp());
  if (!key) return std::nullopt;
  const std::optional<Keysyms> keysyms = K().watch->BindingOf(key->first, key->second);
  if (!keysyms || keysyms->empty()) return std::nullopt;  // the toolkit's reading holds
  xcb_keysym_t keysym = (*keysyms)[0];
  if ((e->modifiers() & Qt::ShiftModifier) && keysyms->size() > 1 && (*keysyms)[1] != XKB_KEY_NoSymbol)
    keysym = (*keysyms)[1];
  if (keysym == XKB_KEY_NoSymbol) return QString();
  char utf8[8] = {};
  if (xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) <= 1) return std::nullopt;  // a key without a character
  return QString::fromUtf8(utf8);
}

}  // namespace qz::gui
