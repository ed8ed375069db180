// Start-up benchmark: starts the console and a bare Qt window alternately,
// each --runs times, and measures for each run the time from process start to
// the first map of a top-level window with the program's title (the console
// shows its window only after the engine's first frame), and the peak
// resident set (ru_maxrss) over the run, which ends 1.5 s after the window
// showed. Needs an X server (DISPLAY; Xvfb is fine) without a window manager
// or with one. Prints minimum, median and maximum of each and their ratios.

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double firstShowMs = -1;
  double peakRssMb = 0;
};

std::string titleOf(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::string title;
  if (reply) {
    title.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
  }
  return title;
}

Run measure(const char* program, const std::string& title) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X server (DISPLAY)\n");
    std::exit(2);
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }

  Run run;
  const Clock::time_point giveUp = start + std::chrono::seconds(20);
  Clock::time_point shown{};
  const int fd = xcb_get_file_descriptor(connection);
  while (Clock::now() < giveUp) {
    if (run.firstShowMs >= 0 && Clock::now() - shown > std::chrono::milliseconds(1500)) break;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && run.firstShowMs < 0) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        // Qt sets the title before it maps the window; a window manager may
        // map a frame of its own, which carries no title.
        if (titleOf(connection, map->window) == title) {
          shown = Clock::now();
          run.firstShowMs = std::chrono::duration<double, std::milli>(shown - start).count();
        }
      }
      std::free(event);
    }
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval wait{0, 2000};
    select(fd + 1, &read, nullptr, nullptr, &wait);
  }
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.peakRssMb = usage.ru_maxrss / 1024.0;
  xcb_disconnect(connection);
  return run;
}

struct Summary {
  double minimum, median, maximum;
};

Summary summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  const char* program = VELMORA_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  }
  std::vector<double> consoleMs, consoleMb, bareMs, bareMb;
  for (int i = 0; i < runs; ++i) {
    const Run console = measure(program, "Velmora Admin Panel");
    const Run bare = measure(BARE_WINDOW_PROGRAM, "Bare window");
    if (console.firstShowMs < 0 || bare.firstShowMs < 0) {
      std::fprintf(stderr, "run %d: a window never showed\n", i + 1);
      return 1;
    }
    consoleMs.push_back(console.firstShowMs);
    consoleMb.push_back(console.peakRssMb);
    bareMs.push_back(bare.firstShowMs);
    bareMb.push_back(bare.peakRssMb);
  }
  const auto print = [](const char* what, const Summary& s, const char* unit) {
    std::printf("%-28s min %7.1f  median %7.1f  max %7.1f %s\n", what, s.minimum, s.median, s.maximum, unit);
  };
  const Summary cMs = summarise(consoleMs), bMs = summarise(bareMs), cMb = summarise(consoleMb),
                bMb = summarise(bareMb);
  std::printf("%d runs each, alternating\n", runs);
  print("console: first shown", cMs, "ms");
  print("bare window: first shown", bMs, "ms");
  print("console: peak RSS", cMb, "MB");
  print("bare window: peak RSS", bMb, "MB");
  std::printf("ratio of medians: time %.2fx, memory %.2fx\n", cMs.median / bMs.median, cMb.median / bMb.median);
  return 0;
}
