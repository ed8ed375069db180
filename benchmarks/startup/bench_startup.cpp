// Start-up benchmark: starts the console and a bare Qt window alternately,
// each --runs times, and measures for each run the time from process start to
// the first map of a top-level window with the program's title (the console
// shows its window only after the engine's first frame), and the peak
// resident set (ru_maxrss) over the run, which ends 1.5 s after the window
// showed. Both programs also report their start-up phases through a pipe
// (veneer/startuptrace.h): `main` entered (all before it is the dynamic
// loader's and the static initialisers'), the application object made, the
// application library opened (console only), the screen built, the first
// frame. Needs an X server (DISPLAY; Xvfb is fine) without a window manager
// or with one. --bare-preload LIBS loads LIBS into the bare window before its
// own libraries (LD_PRELOAD), to see what a library set costs before main.
// Prints the median of each phase, minimum, median and maximum
// of the time to shown and of the peak memory, and their ratios.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double firstShowMs = -1;
  double peakRssMb = 0;
  // Phase -> milliseconds since the start, the first report of each.
  std::map<std::string, double> phaseMs;
};

// The lines "<phase> <monotonic ns>" the program wrote, read against the
// start (steady_clock is the same monotonic clock).
void readPhases(int fd, Clock::time_point start, Run& run) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  std::istringstream lines(text);
  std::string phase;
  long long ns = 0;
  const long long startNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  while (lines >> phase >> ns) run.phaseMs.emplace(phase, (ns - startNs) / 1e6);
}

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

Run measure(const char* program, const std::string& title, const char* preload = nullptr) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X server (DISPLAY)\n");
    std::exit(2);
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  int trace[2];
  if (pipe2(trace, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::exit(2);
  }
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = dup(trace[1]);  // without close-on-exec
    setenv("VELMORA_STARTUP_TRACE_FD", std::to_string(fd).c_str(), 1);
    if (preload && *preload) setenv("LD_PRELOAD", preload, 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(trace[1]);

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
  readPhases(trace[0], start, run);
  close(trace[0]);
  if (run.firstShowMs >= 0) run.phaseMs["shown"] = run.firstShowMs;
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

const char* const kPhases[][2] = {
    {"main", "main entered (before main)"}, {"application", "application object made"},
    {"app.so", "app.so opened"},           {"screen", "screen built"},
    {"frame", "first frame"},              {"shown", "window shown"},
};

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median over the runs of one phase, or of the time from `from` to it.
double phaseMedian(const std::vector<Run>& runs, const char* phase, const char* from = nullptr) {
  std::vector<double> values;
  for (const Run& run : runs) {
    const auto at = run.phaseMs.find(phase);
    if (at == run.phaseMs.end()) continue;
    double origin = 0;
    if (from) {
      const auto base = run.phaseMs.find(from);
      if (base == run.phaseMs.end()) continue;
      origin = base->second;
    }
    values.push_back(at->second - origin);
  }
  return median(values);
}

void printCell(double value) {
  if (value < 0) std::printf(" %9s", "-");
  else std::printf(" %9.1f", value);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  const char* program = VELMORA_PROGRAM;
  const char* barePreload = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
    if (std::strcmp(argv[i], "--bare-preload") == 0) barePreload = argv[i + 1];
  }
  std::vector<Run> consoleRuns, bareRuns;
  std::vector<double> consoleMs, consoleMb, bareMs, bareMb;
  for (int i = 0; i < runs; ++i) {
    const Run console = measure(program, "Velmora Admin Panel");
    const Run bare = measure(BARE_WINDOW_PROGRAM, "Bare window", barePreload);
    if (console.firstShowMs < 0 || bare.firstShowMs < 0) {
      std::fprintf(stderr, "run %d: a window never showed\n", i + 1);
      return 1;
    }
    consoleRuns.push_back(console);
    bareRuns.push_back(bare);
    consoleMs.push_back(console.firstShowMs);
    consoleMb.push_back(console.peakRssMb);
    bareMs.push_back(bare.firstShowMs);
    bareMb.push_back(bare.peakRssMb);
  }
  if (barePreload && *barePreload) {
    const long libraries = 1 + std::count(barePreload, barePreload + std::strlen(barePreload), ':') -
                           (barePreload[std::strlen(barePreload) - 1] == ':' ? 1 : 0);
    std::printf("%d runs each, alternating; %ld libraries preloaded into the bare window\n", runs, libraries);
  } else {
    std::printf("%d runs each, alternating\n", runs);
  }
  std::printf("%-34s %9s %9s   %s\n", "phase (median ms since start)", "console", "bare", "(median ms since main)");
  for (const auto& [phase, label] : kPhases) {
    std::printf("%-34s", label);
    printCell(phaseMedian(consoleRuns, phase));
    printCell(phaseMedian(bareRuns, phase));
    std::printf("  ");
    printCell(phaseMedian(consoleRuns, phase, "main"));
    printCell(phaseMedian(bareRuns, phase, "main"));
    std::printf("\n");
  }
  const auto print = [](const char* what, const Summary& s, const char* unit) {
    std::printf("%-28s min %7.1f  median %7.1f  max %7.1f %s\n", what, s.minimum, s.median, s.maximum, unit);
  };
  const Summary cMs = summarise(consoleMs), bMs = summarise(bareMs), cMb = summarise(consoleMb),
                bMb = summarise(bareMb);
  print("console: first shown", cMs, "ms");
  print("bare window: first shown", bMs, "ms");
  print("console: peak RSS", cMb, "MB");
  print("bare window: peak RSS", bMb, "MB");
  const double cAfterMain = phaseMedian(consoleRuns, "shown", "main");
  const double bAfterMain = phaseMedian(bareRuns, "shown", "main");
  std::printf("ratio of medians: time %.2fx, after main %.2fx, memory %.2fx\n", cMs.median / bMs.median,
              cAfterMain / bAfterMain, cMb.median / bMb.median);
  return 0;
}
