// The on-access scanner of the tests: a fanotify group of the content class,
// read by a thread that answers every event.

#include "scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {
namespace {

// Why fanotify_init refused a group of the content class, which permission
// events need.
std::string WhyNoGroup(int error) {
  const std::string reason = std::strerror(error);
  switch (error) {
    case EPERM:
      return "fanotify permission events need root (CAP_SYS_ADMIN): " + reason;
    case EINVAL:
      return "this kernel has no fanotify permission events "
             "(CONFIG_FANOTIFY_ACCESS_PERMISSIONS): " +
             reason;
    case ENOSYS:
      return "this kernel has no fanotify: " + reason;
    default:
      break;
  }
  return "fanotify_init(FAN_CLASS_CONTENT) failed: " + reason;
}

// True once the stop pipe's writer is closed; waits for that for `wait`, and
// no less unless it comes.
bool StopAsked(int stop_reader, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry = {stop_reader, POLLIN, 0};
    int ready =
        poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

OnAccessScanner::OnAccessScanner(const std::string& folder,
                                 std::chrono::milliseconds hold)
    : hold_(hold) {
  group_.Reset(
      fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC));
  if (!group_.IsOpen()) {
    failure_ = WhyNoGroup(errno);
    return;
  }
  if (fanotify_mark(group_.Get(), FAN_MARK_ADD,
                    FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                    folder.c_str()) != 0) {
    failure_ = "fanotify cannot watch " + folder + ": " + std::strerror(errno);
    return;
  }
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    failure_ = "cannot make the scanner's stop pipe";
    return;
  }
  stop_reader_.Reset(stop[0]);
  stop_writer_.Reset(stop[1]);
  thread_ = std::thread([this] { Serve(); });
}

// The group's end lets every open still waiting for an answer go on.
OnAccessScanner::~OnAccessScanner() {
  stop_writer_.Close();
  if (thread_.joinable()) thread_.join();
}

// Events come in batches; each one is answered in turn.
void OnAccessScanner::Serve() {
  for (;;) {
    pollfd entries[2] = {{group_.Get(), POLLIN, 0},
                         {stop_reader_.Get(), POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (entries[1].revents != 0) return;
    alignas(fanotify_event_metadata) char events[4096];
    ssize_t length = read(group_.Get(), events, sizeof events);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return;
    auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
    for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
      // An overflow of the queue comes without a descriptor and needs no
      // answer.
      if (event->fd >= 0) Answer(event->fd);
    }
  }
}

// Once the scanner is told to end, the descriptors still to answer are
// closed without being held.
void OnAccessScanner::Answer(int descriptor) {
  fanotify_response response = {descriptor, FAN_ALLOW};
  ssize_t written = write(group_.Get(), &response, sizeof response);
  if (written == static_cast<ssize_t>(sizeof response)) ++answered_;
  StopAsked(stop_reader_.Get(), hold_);
  close(descriptor);
}

}  // namespace e2e
