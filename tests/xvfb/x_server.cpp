/*
 * Runs an Xvfb child, optionally with openbox, and inspects its windows over one xcb connection.
 * The constructor goes in a fixed order: start the server, read its display number from a pipe,
 * connect, select events on the root, then start the window manager and wait until it really
 * frames a window. The query methods each send a request and wait for its reply, and turn a failed
 * one into an empty or zero result. Pings instead go through the connection's event queue, which
 * answersPing() drains.
 */
#include "tests/xvfb/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

using namespace std::chrono_literals;

// xcb allocates replies and events with malloc and leaves them to the caller, so they are released
// with free. A null reply is fine here: unique_ptr does not call its deleter for null.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd) {
  std::string number;
  // Polling in steps of 100 ms before each one-byte read keeps a silent server from blocking past
  // this deadline. The bytes '9', '9', newline give "99".
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < giveUp) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    // End of file means that no writer is left, so no number can come any more and waiting on is
    // pointless.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  throw std::runtime_error("Xvfb did not say its display");
}

}  // namespace

XServer::XServer(int width, int height, const std::filesystem::path& logFolder, Manager manager) {
  int pipe[2];
  // Close-on-exec keeps programs started later from inheriting the two ends.
  if (pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // -displayfd: the server takes the first free display itself, so tests never race for one.
  server_.emplace("Xvfb",
                  std::vector<std::string>{"-displayfd", "3", "-screen", "0",
                                           std::to_string(width) + "x" + std::to_string(height) + "x24",
                                           "-nolisten", "tcp"},
                  currentEnvironment(), logFolder / "xvfb.log", std::filesystem::path(), pipe[1]);
  // Our copy of the write end has to go before the read: while it is open, a server that exits
  // early would not show as end of file, and the read would last its full 20 seconds.
  close(pipe[1]);
  const std::string number = readDisplayNumber(pipe[0]);
  close(pipe[0]);
  display_ = ":" + number;
  connection_ = xcb_connect(display_.c_str(), nullptr);
  // xcb_connect does not return null on failure, so the error has to be asked for.
  if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("cannot connect to " + display_);
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  // Pings are answered to the root window, for whoever listens there: Qt sends its answers for
  // StructureNotify, where the window manager's convention says SubstructureNotify.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Event masks are kept per client, so this selection leaves the window manager's own on the root
  // alone.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);

  // Without a manager nobody maintains _NET_CLIENT_LIST, which clients() reads.
  if (manager == Manager::None) return;
  manager_.emplace("openbox", std::vector<std::string>{}, environment(), logFolder / "openbox.log");
  if (!framesWindows(std::chrono::steady_clock::now() + 20s))
    throw std::runtime_error("the window manager did not start on " + display_);
}

// Maps a small probe window and watches its parent: a window manager that frames it moves it from
// the root into a window of its own. The probe is destroyed whether or not that happened.
bool XServer::framesWindows(std::chrono::steady_clock::time_point giveUp) {
  // Its name on the root window is not enough: a window mapped while it still starts up can be
  // left unmapped for good. Once it frames a window of ours, it manages every later one.
  const xcb_window_t probe = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 16, 16, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  bool framed = false;
  while (!framed && std::chrono::steady_clock::now() < giveUp) {
    xcb_map_window(connection_, probe);
    xcb_flush(connection_);
    // The parent is checked every 20 ms for half a second. After that the probe is unmapped and
    // mapped again, which gives a manager that missed the first request a new one.
    const auto askAgain = std::chrono::steady_clock::now() + 500ms;
    while (!framed && std::chrono::steady_clock::now() < askAgain) {
      auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, probe), nullptr));
      framed = tree && tree->parent != root_;
      if (!framed) std::this_thread::sleep_for(20ms);
    }
    if (!framed) xcb_unmap_window(connection_, probe);
  }
  xcb_destroy_window(connection_, probe);
  xcb_flush(connection_);
  return framed;
}

// The connection and the window manager are both clients of the server, so they are let go before
// it.
XServer::~XServer() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  manager_.reset();
  server_.reset();
}

std::vector<std::string> XServer::environment() const {
  std::vector<std::string> entries;
  for (auto& entry : currentEnvironment()) {
    // An inherited DISPLAY or WAYLAND_DISPLAY would lead a program to another screen, and
    // QT_QPA_PLATFORM would fix Qt's choice of platform.
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("QT_QPA_PLATFORM="))
      continue;
    entries.push_back(entry);
  }
  entries.push_back("DISPLAY=" + display_);
  return entries;
}

// The 0 passed as only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE means
// that the request failed, not that the name is new.
xcb_atom_t XServer::atom(const char* name) {
  auto reply = owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The limit of 1024 counts 32-bit units, here one window each. The value's length is in bytes,
// hence the division: 8 bytes are two windows. A property that is not set has length 0 and gives
// an empty list.
std::vector<xcb_window_t> XServer::clients() {
  auto reply = owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
  if (!reply) return {};
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  return {windows, windows + xcb_get_property_value_length(reply.get()) / sizeof(xcb_window_t)};
}

// Reads at most 4096 bytes (1024 units of four). The text has no terminating null, so its end
// comes from the length. A property of another type than UTF8_STRING comes back without a value
// and gives an empty title.
std::string XServer::title(xcb_window_t window) {
  auto reply = owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr));
  if (!reply) return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {text, text + xcb_get_property_value_length(reply.get())};
}

xcb_window_t XServer::transientFor(xcb_window_t window) {
  auto reply = owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  // A window without the property still gets a reply, only with no value in it, so the length must
  // be checked before the read below.
  if (!reply || xcb_get_property_value_length(reply.get()) < static_cast<int>(sizeof(xcb_window_t))) return 0;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

std::vector<std::uint32_t> XServer::iconSizes(xcb_window_t window) {
  auto reply = owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 16),
      nullptr));
  if (!reply) return {};
  // Each icon is its width, its height, then width * height pixels.
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const std::size_t count = xcb_get_property_value_length(reply.get()) / sizeof(std::uint32_t);
  std::vector<std::uint32_t> sizes;
  // Steps from header to header: a 16 x 16 icon at 0 takes 2 + 256 values, so the next starts at
  // 258. Widening the width first keeps the product from wrapping at 32 bits, and the condition
  // makes sure both header values are there to read.
  for (std::size_t at = 0; at + 2 <= count; at += 2 + std::size_t{values[at]} * values[at + 1])
    sizes.push_back(values[at]);
  return sizes;
}

// The position in a geometry reply is relative to the parent, which is the frame for a managed
// window. Translating the window's own (0, 0) to the root gives screen coordinates instead.
QRect XServer::geometry(xcb_window_t window) {
  auto size = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  auto place = owned(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  if (!size || !place) return {};
  return {place->dst_x, place->dst_y, size->width, size->height};
}

QRect XServer::frameGeometry(xcb_window_t window) {
  // The window manager puts each client into a frame window of its own, a child of the root.
  for (;;) {
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    // Climbs until the window is a direct child of the root: from a client in frame F the first
    // pass moves to F, the second stops there. An unframed window stops at once, and the root
    // itself has no parent. If a query fails, the last window reached is measured.
    if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
    window = tree->parent;
  }
  return geometry(window);
}

QImage XServer::grab(const QRect& area) {
  auto image = owned(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(area.x()),
                    static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                    static_cast<std::uint16_t>(area.height()), ~0U),
      nullptr));
  // The server refuses an area that reaches beyond the screen, which gives a null image. The
  // QImage built below only wraps the reply's memory, so the copy is needed before the reply is
  // freed on return.
  if (!image) return {};
  // 24 bits deep in 32-bit pixels, blue first: Qt's RGB32 on a little-endian machine.
  return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                QImage::Format_RGB32)
      .copy();
}

// An empty event mask delivers the event to the client that created the window. The third data
// value is there for pings, whose answer has to name the window.
void XServer::sendProtocolMessage(xcb_window_t window, xcb_atom_t protocol, std::uint32_t timestamp) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = protocol;
  message.data.data32[1] = timestamp;
  message.data.data32[2] = window;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

void XServer::askToClose(xcb_window_t window) {
  sendProtocolMessage(window, atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME);
}

// Events that are not the awaited answer are taken from the queue and dropped, so nothing else can
// wait for them on this connection.
bool XServer::answersPing(xcb_window_t window, std::chrono::milliseconds limit) {
  const xcb_atom_t protocols = atom("WM_PROTOCOLS");
  const xcb_atom_t ping = atom("_NET_WM_PING");
  // The timestamp comes back with the answer: a fresh one tells this ping's answer from others.
  const std::uint32_t token = ++pings_;
  sendProtocolMessage(window, ping, token);
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (auto event = owned(xcb_poll_for_event(connection_))) {
      // The top bit marks events sent by another client, as an answer is: 0xA1 masked with 0x7f is
      // 33, XCB_CLIENT_MESSAGE.
      if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
      const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
      if (answer->type == protocols && answer->data.data32[0] == ping && answer->data.data32[1] == token)
        return true;
    }
    // Sleeping is right only once the queue is empty: xcb may already have read the answer off the
    // socket, and the descriptor would then not become readable. The queue is thus looked through
    // once even with a limit of 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) return false;
    pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

// Scans up from the last row to the first drawn one, then on up to the next blank row. With rows 5
// to 6 and 10 to 12 drawn, the result spans 10 to 12. The image must have at least one pixel,
// since its corner is the background.
QRect lowestThingIn(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  const auto rowDrawn = [&](int y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) return true;
    }
    return false;
  };
  int bottom = image.height() - 1;
  while (bottom >= 0 && !rowDrawn(bottom)) --bottom;
  if (bottom < 0) return {};
  int top = bottom;
  while (top > 0 && rowDrawn(top - 1)) --top;
  // Both start outside the image, so the first drawn pixel sets them; the bottom row is known to
  // hold one.
  int left = image.width();
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // Both corners are inclusive: rows 10 to 12 make a height of 3.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace test
