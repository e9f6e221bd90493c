// zelvo-host play with its editor in a real X window and a JACK server of the test's own: LIB opens
// the browser, a press on a key of the on-screen keyboard sounds at the key's pitch, and releasing it
// ends the note; LEARN and a knob press let a controller from MIDI take the knob, and the output
// meters move while a note sounds. Where the key, the button, the knob and the meters lie is taken
// from the same editor built here, offscreen, at the same scale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <span>
#include <thread>
#include <vector>

#include "../host/JackTestSupport.h"
#include "TestHost.h"
#include "browser/PresetManager.h"
#include "editor/OscGUI.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/MIDIKeyboard.h"
#include "editor/panels/CmnGUI.h"
#include "formats/aax/Zelvo_GUI.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CViewContainer.h"
#include "support/HangBound.h"
#include "support/SignalAnalysis.h"
#include "support/TempDir.h"
#include "support/XServer.h"
// Last: Xlib's macros clash with other headers' names.
#include "support/XTestServer.h"
#include <X11/Xutil.h>

namespace {

using zelvo::test::UserDataScope;
using guitest::XServer;

constexpr int kRate = 48000;
constexpr long kPeriod = 256;   // the frames of a period of the tests' JACK servers

// A point of a view in the coordinates of the editor's frame.
CPoint inFrame(CView* view, CPoint p) {
    for (CView* v = view->getParentView(); v && v->getParentView(); v = v->getParentView())
        p.offset(v->getViewSize().left, v->getViewSize().top);
    return p;
}

struct Places {
    CPoint lib, key;
    int32_t width = 0, height = 0;
};

// Builds an editor offscreen as zelvo-host builds its own, lets find() read places off it, and
// closes it; the editor's size goes to width and height.
template <class Find>
bool findInEditor(int32_t& width, int32_t& height, Find find) {
    zelvo::test::TestHost host;
    auto plugin = host.makeInstance();
    if (!plugin) return false;
    Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
    std::unique_ptr<Zelvo_GUI> gui(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
    AaxEditor& editor = *gui;
    editor.attach(plugin.get());
    editor.openView(nullptr);
    editor.getViewSize(&width, &height);
    const bool found = find(gui.get());
    editor.closeView();
    return found;
}

// LIB and the A4 key of the keyboard.
bool findPlaces(Places& places, int note) {
    return findInEditor(places.width, places.height, [&](Zelvo_GUI* gui) {
        bool found = false;
        COnOffButton* lib = gui->getSection(0)->getOnOffButton(4);
        auto* browser = dynamic_cast<PresetManager*>(gui->getSection(PresetManager::kSectionId));
        if (lib && browser && browser->getKeyboard()) {
            places.lib = inFrame(lib, lib->getViewSize().getCenter());
            for (const MIDIKeyboard::Key& k : browser->getKeyboard()->getKeys())
                if (k.note == note && !k.rects.empty()) {
                    places.key = inFrame(browser->getKeyboard(), k.rects.back().getCenter());
                    found = true;
                }
        }
        return found;
    });
}

// The visible control of a parameter somewhere under a container.
CControl* findControl(CViewContainer* container, int32_t parameter) {
    for (int32_t i = 0; container && i < container->getNbViews(); ++i) {
        CView* v = container->getView(i);
        if (!v || !v->isVisible()) continue;
        if (auto* c = dynamic_cast<CControl*>(v); c && c->getParameterIndex() == parameter) return c;
        if (CControl* c = findControl(dynamic_cast<CViewContainer*>(v), parameter)) return c;
    }
    return nullptr;
}

struct LearnPlaces {
    CPoint learn, knob;
    CRect meters;   // both output meters
    CRect status;   // the name of the parameter under the pointer
    int32_t width = 0, height = 0;
};

// The MIDI-learn button, the knob of a parameter and the output meters.
bool findLearnPlaces(LearnPlaces& places, int32_t parameter) {
    return findInEditor(places.width, places.height, [&](Zelvo_GUI* gui) {
        bool found = false;
        Section* top = gui->getSection(0);
        COnOffButton* learn = top ? top->getOnOffButton(3) : nullptr;
        CControl* knob = nullptr;
        for (int32_t id = 0; id < 64 && !knob; ++id)
            if (Section* s = gui->getSection(id); s && s->isVisible()) knob = findControl(s, parameter);
        CSymbolDisplay* status = top ? top->getSymbolDisplay(CmnGUI::kStatusName) : nullptr;
        CView* firstCell = status ? status->getCell(0) : nullptr;
        CView* lastCell = status ? status->getCell(status->getCellCount() - 1) : nullptr;
        if (learn && knob && firstCell && lastCell) {
            places.learn = inFrame(learn, learn->getViewSize().getCenter());
            const CPoint from = inFrame(firstCell, firstCell->getViewSize().getTopLeft());
            const CRect last = lastCell->getViewSize();
            const CPoint to = inFrame(lastCell, CPoint(last.right, last.bottom));
            places.status = CRect(from.x, from.y, to.x, to.y);
            places.knob = inFrame(knob, knob->getViewSize().getCenter());
            // The meters lie at 822..892 x 8..24 units of the top bar; (0, 0) of the button's parent is
            // the top bar's corner.
            const float scale = gui->getScaleFactor();
            const CPoint a = inFrame(learn, CPoint(0, 0));
            places.meters = CRect(a.x + 822 * scale, a.y + 8 * scale, a.x + 892 * scale, a.y + 24 * scale);
            found = true;
        }
        return found;
    });
}

// The main menu's button (☰) and the first oscillator's type menu.
struct MenuPlaces {
    CPoint mainMenu, oscType;
    int32_t width = 0, height = 0;
};

bool findMenuPlaces(MenuPlaces& places) {
    return findInEditor(places.width, places.height, [&](Zelvo_GUI* gui) {
        Section* top = gui->getSection(0);
        COptionMenu* main = top ? top->getOptionMenu(CmnGUI::kMainMenu) : nullptr;
        COptionMenu* type = nullptr;
        for (int32_t id = 0; id < 64 && !type; ++id)
            if (auto* osc = dynamic_cast<OscGUI*>(gui->getSection(id)); osc && osc->isVisible())
                type = osc->getOptionMenu(OscGUI::kTypeMenu);
        if (!main || !type) return false;
        places.mainMenu = inFrame(main, main->getViewSize().getCenter());
        places.oscType = inFrame(type, type->getViewSize().getCenter());
        return true;
    });
}

// The mapped top-level window of the given size: the editor of the program under test.
Window findWindow(Display* d, int width, int height) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && !a.override_redirect &&
                a.width == width && a.height == height)
                found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

void pointerTo(Display* d, Window w, CPoint p) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), int(p.x), int(p.y), &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XSync(d, False);
}

void button(Display* d, bool down) {
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pixels of a small square of the window around p.
std::vector<unsigned long> pixelsAround(Display* d, Window w, CPoint p) {
    std::vector<unsigned long> pixels;
    if (XImage* image = XGetImage(d, w, int(p.x) - 4, int(p.y) - 4, 8, 8, AllPlanes, ZPixmap)) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
    }
    return pixels;
}

// The pixels of a rectangle of the window.
std::vector<unsigned long> pixelsIn(Display* d, Window w, const CRect& r) {
    std::vector<unsigned long> pixels;
    const int width = int(r.getWidth()), height = int(r.getHeight());
    if (XImage* image = XGetImage(d, w, int(r.left), int(r.top), unsigned(width), unsigned(height), AllPlanes, ZPixmap)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
    }
    return pixels;
}

double rms(std::span<const float> x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

// Clicks at `at` and waits, however long a loaded machine makes the editor's idle wait, until the
// pixels around `watch` change.
bool clickUntilChanged(Display* d, Window w, CPoint at, CPoint watch) {
    const std::vector<unsigned long> before = pixelsAround(d, w, watch);
    pointerTo(d, w, at);
    button(d, true);
    button(d, false);
    for (int i = 0; i < 6000; ++i, pause(50))
        if (pixelsAround(d, w, watch) != before) return true;
    return false;
}

// `zelvo-host play` with its editor and `options`, its standard output in a file; stopped with SIGTERM
// at the end when it still runs.
class PlayProcess {
public:
    explicit PlayProcess(std::filesystem::path out, const std::vector<std::string>& options = {}) : out_(std::move(out)) {
        std::vector<std::string> args{ZELVO_HOST_PROGRAM, "play"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PlayProcess() {
        if (pid_ <= 0) return;
        int status = 0;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
    }
    bool started() const { return pid_ > 0; }
    // Waits up to `seconds` for the program to end by itself; its exit status then (-1 when a signal
    // ended it), nullopt while it still runs.
    std::optional<int> waitEnd(int seconds) {
        for (int i = 0; i < seconds * 50 && pid_ > 0; ++i, pause(20)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) continue;
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return std::nullopt;
    }
    bool waitPlaying() const {
        for (int i = 0; i < 15000; ++i, pause(20))
            if (zelvo::test::readFile(out_).find("playing at") != std::string::npos) return true;
        return false;
    }
    Window waitWindow(Display* d, int width, int height) const {
        Window window = 0;
        for (int i = 0; i < 15000 && !window; ++i, pause(20)) window = findWindow(d, width, height);
        return window;
    }

private:
    std::filesystem::path out_;
    pid_t pid_ = -1;
};

// Keeps an X server's display number from every later X server, also once the server is gone, so that
// what the server leaves in /tmp/.X11-unix stays as it left it until someone removes it: a process
// outside the run (no environment: the run's watcher leaves it alone) holds the server's abstract
// socket, which an X server of the number must bind, for up to 600 s. Not its socket file's: nothing
// answers there once the server is gone. The holder's pid, or -1.
pid_t holdDisplayNumber(pid_t server, const std::string& display) {
    // Num RefCount Protocol Flags Type St Inode Path
    std::istringstream table(zelvo::test::readFile("/proc/net/unix"));
    std::vector<std::string> abstract;   // "socket:[INODE]"
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path && path == "@/tmp/.X11-unix/X" + display.substr(1))
            abstract.push_back("socket:[" + inode + "]");
    }
    const int pidfd = int(::syscall(SYS_pidfd_open, server, 0));
    if (pidfd < 0) return -1;
    std::vector<int> held;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (std::find(abstract.begin(), abstract.end(), target) == abstract.end()) continue;
        const int copy = int(::syscall(SYS_pidfd_getfd, pidfd, std::stoi(fd.path().filename().string()), 0));
        if (copy >= 0 && ::fcntl(copy, F_SETFD, 0) == 0) held.push_back(copy);
    }
    ::close(pidfd);
    if (held.empty()) return -1;
    char sleep[] = "sleep", bound[] = "600";
    char* argv[] = {sleep, bound, nullptr};
    char* envp[] = {nullptr};
    const pid_t holder = ::fork();
    if (holder == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            if (std::find(held.begin(), held.end(), fd) == held.end()) ::close(fd);
        ::execve("/bin/sleep", argv, envp);
        ::_exit(127);
    }
    for (int fd : held) ::close(fd);
    return holder;
}

}  // namespace

TEST(PlayWindow, AKeyOfTheOnScreenKeyboardSoundsAtItsPitchUntilReleased) {
    UserDataScope scope;
    XServer::ensure();
    if (!XServer::isReady()) GTEST_SKIP() << "no X display: " << XServer::whyNot();
    Display* input = XServer::openClient();
    ASSERT_NE(input, nullptr);
    int ev, err, major, minor;
    if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) GTEST_SKIP() << "the X server has no XTest extension";
    Places places;
    ASSERT_TRUE(findPlaces(places, 69));   // A4

    jacktest::Server server("zelvo-test-window-" + std::to_string(::getpid()), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    PlayProcess play(scope.root() / "stdout");
    ASSERT_TRUE(play.started());
    ASSERT_TRUE(play.waitPlaying());
    const Window window = play.waitWindow(input, places.width, places.height);
    ASSERT_NE(window, Window(0)) << "no editor window of " << places.width << " x " << places.height;

    // The browser opens at the program's next idle, however long a loaded machine makes it wait: the
    // keyboard is there once the pixels where the key lies have changed.
    pause(500);
    ASSERT_TRUE(clickUntilChanged(input, window, places.lib, places.key)) << "LIB did not open the browser";
    pause(500);

    // The pitch is measured period by period: each period the recorder took in is one whole buffer of
    // the player's, its wave unbroken however many periods a loaded machine made the player miss
    // around it (a missed one reads as silence or as a buffer played again, and a span across it
    // holds a step that reads as a pitch of its own). The pitch is the median of the periods that
    // match themselves a period on, so that a few spliced ones cannot move it.
    jacktest::PhraseClient recorder({}, size_t(6 * kRate));
    ASSERT_TRUE(recorder.ok());
    ASSERT_TRUE(recorder.connectTo("zelvo"));
    recorder.start();
    pause(500);
    pointerTo(input, window, places.key);
    button(input, true);
    pause(2000);
    button(input, false);
    ASSERT_TRUE(recorder.waitDone(zelvo::test::kHangSeconds));
    const std::vector<float>& x = recorder.left;
    const long onset = zelvo::test::firstAbove(x, 1e-3f);
    ASSERT_GE(onset, 0) << "the key made no sound";
    const long last = zelvo::test::lastAbove(x, 1e-3f);
    ASSERT_GT(last - onset, kRate / 10) << "the key sounded for less than 0.1 s";
    std::vector<double> pitches;
    for (long at = (onset + kRate / 50 + kPeriod - 1) / kPeriod * kPeriod; at + kPeriod <= last - kRate / 50; at += kPeriod) {
        double match = 0.0;
        const double f = zelvo::test::periodFrequency(std::span<const float>(x).subspan(size_t(at), kPeriod), kRate, 300, 600, &match);
        if (match >= 0.9) pitches.push_back(f);
    }
    const std::string dropped = std::to_string(recorder.xrunsWhileRecording()) + " xruns while recording; the note sounds from " +
                                std::to_string(double(onset) / kRate).substr(0, 5) + " s to " +
                                std::to_string(double(last) / kRate).substr(0, 5) + " s";
    ASSERT_GE(pitches.size(), size_t(kRate / 10 / kPeriod)) << "fewer than 0.1 s of whole periods of the note: " << dropped;
    std::sort(pitches.begin(), pitches.end());
    EXPECT_NEAR(pitches[pitches.size() / 2], 440.0, 4.4)
        << pitches.size() << " periods measured, from " << pitches.front() << " to " << pitches.back() << " Hz; " << dropped;
    EXPECT_LT(zelvo::test::peak(std::span<const float>(x).last(size_t(kRate) / 2)), 1e-4) << "the note does not end";
    XCloseDisplay(input);
}

// LEARN, then a press on the volume knob, arms learning; the first controller 20 from the test's own
// MIDI client takes the knob and turns it down, a second turns it up again while a note holds. The
// output meters, at rest before, show the sound.
TEST(PlayWindow, ALearnedControllerMovesItsKnobAndTheMetersShowTheSound) {
    UserDataScope scope;
    XServer::ensure();
    if (!XServer::isReady()) GTEST_SKIP() << "no X display: " << XServer::whyNot();
    Display* input = XServer::openClient();
    ASSERT_NE(input, nullptr);
    int ev, err, major, minor;
    if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) GTEST_SKIP() << "the X server has no XTest extension";
    constexpr int32_t kVolume = P::volume;
    LearnPlaces places;
    ASSERT_TRUE(findLearnPlaces(places, kVolume));

    jacktest::Server server("zelvo-test-learn-" + std::to_string(::getpid()), kRate, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const int64_t s = kRate;
    // Each message is sent three times, a few periods apart: on a loaded machine a period the
    // player misses takes its MIDI with it, and a repeat of any of these changes nothing.
    std::vector<jacktest::Event> phrase;
    for (int64_t k = 0; k < 3; ++k) {
        const int64_t apart = k * s / 10;
        phrase.push_back({s / 5 + apart, {0xB0, 20, 0}, 3});     // learned: the volume goes to 0
        phrase.push_back({s / 2 + apart, {0x90, 69, 100}, 3});   // A4 held
        phrase.push_back({2 * s + apart, {0xB0, 20, 127}, 3});   // the volume up again
    }
    phrase.push_back({7 * s, {0x80, 69, 0}, 3});
    std::stable_sort(phrase.begin(), phrase.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    jacktest::PhraseClient recorder(phrase, size_t(8 * kRate));
    ASSERT_TRUE(recorder.ok());
    PlayProcess play(scope.root() / "stdout");
    ASSERT_TRUE(play.started());
    ASSERT_TRUE(play.waitPlaying());
    const Window window = play.waitWindow(input, places.width, places.height);
    ASSERT_NE(window, Window(0)) << "no editor window of " << places.width << " x " << places.height;
    ASSERT_TRUE(recorder.connectTo("zelvo"));

    // The LEARN button lights once the editor has taken the press.
    pause(500);
    ASSERT_TRUE(clickUntilChanged(input, window, places.learn, places.learn)) << "LEARN did not switch on";
    // The press arms learning only once the editor takes it, and the phrase's first controller follows
    // soon after: the pointer on the knob first, until the status line names it, so the press behind
    // it is the editor's next event rather than one of a backlog a loaded machine left.
    const std::vector<unsigned long> statusBefore = pixelsIn(input, window, places.status);
    pointerTo(input, window, places.knob);
    bool named = false;
    for (int i = 0; i < 6000 && !named; ++i, pause(50)) named = pixelsIn(input, window, places.status) != statusBefore;
    ASSERT_TRUE(named) << "the status line did not name the knob under the pointer";
    button(input, true);
    button(input, false);
    pause(1000);

    const std::vector<unsigned long> resting = pixelsIn(input, window, places.meters);
    ASSERT_FALSE(resting.empty());
    recorder.start();
    // The meters are read while the note sounds at full volume (from 2 s to 7 s of the phrase).
    bool moved = false;
    for (int i = 0; i < 2400 && !moved && !recorder.done(); ++i, pause(50))
        moved = pixelsIn(input, window, places.meters) != resting;
    ASSERT_TRUE(recorder.waitDone(120));
    EXPECT_TRUE(moved) << "the output meters did not move while a note sounded (" << recorder.xrunsWhileRecording()
                       << " xruns while the phrase played)";

    const std::vector<float>& x = recorder.left;
    const std::span<const float> all(x);
    const double turnedDown = rms(all.subspan(size_t(kRate), size_t(kRate / 2)));   // 1 s .. 1.5 s
    const double turnedUp = rms(all.subspan(size_t(3 * kRate), size_t(kRate)));     // 3 s .. 4 s
    EXPECT_GT(turnedUp, 1e-3) << "the note did not sound once the controller turned the volume up";
    EXPECT_LT(turnedDown, turnedUp / 10) << "controller 20 did not take the volume knob";
    XCloseDisplay(input);
}

// A close request (as a window manager's close button sends it) while a pop-up menu of the editor is
// open ends the player with its state saved, whichever menu and whenever it comes: the main menu (☰),
// the background's context menu (a right click where no control lies) and the first oscillator's type
// menu, each several times, the request sent at a random moment while the menu is up.
TEST(PlayWindow, ACloseRequestWithAPopUpMenuOpenEndsThePlayerWithItsStateSaved) {
    UserDataScope scope;
    XServer::ensure();
    if (!XServer::isReady()) GTEST_SKIP() << "no X display: " << XServer::whyNot();
    Display* input = XServer::openClient();
    ASSERT_NE(input, nullptr);
    if (!xtest::hasXTest(input)) GTEST_SKIP() << "the X server has no XTest extension";
    MenuPlaces places;
    ASSERT_TRUE(findMenuPlaces(places));
    jacktest::Server server("zelvo-test-menu-close-" + std::to_string(::getpid()), kRate, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";

    struct Row {
        const char* what;
        CPoint at;
        unsigned button;
    };
    const Row rows[] = {{"the main menu", places.mainMenu, 1},
                        {"the background's context menu", CPoint(8, places.height - 8), 3},
                        {"the first oscillator's type menu", places.oscType, 1}};
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 1500);   // ms after the menu is up
    constexpr int kTries = 7;
    const std::filesystem::path state = scope.root() / "closed.state";
    int ignored = 0;
    std::string told;
    for (int round = 0; round < kTries; ++round) {
        for (const Row& row : rows) {
            const std::string what = std::string(row.what) + ", try " + std::to_string(round + 1);
            std::filesystem::remove(state);
            PlayProcess play(scope.root() / "stdout", {"--save-state", state.string()});
            ASSERT_TRUE(play.started());
            ASSERT_TRUE(play.waitPlaying()) << what;
            const Window window = play.waitWindow(input, places.width, places.height);
            ASSERT_NE(window, Window(0)) << what << ": no editor window of " << places.width << " x " << places.height;
            // Clicked again until the menu is up, however long a loaded machine makes the editor's idle wait.
            bool shown = false;
            for (int attempt = 0; attempt < zelvo::test::kHangSeconds / 2 && !shown; ++attempt) {
                pointerTo(input, window, row.at);
                XTestFakeButtonEvent(input, row.button, True, CurrentTime);
                XTestFakeButtonEvent(input, row.button, False, CurrentTime);
                XSync(input, False);
                for (int i = 0; i < 100 && !shown; ++i, pause(20)) shown = xtest::popupShown(input);
            }
            ASSERT_TRUE(shown) << what << ": the click opened no menu";
            const int ms = moment(random);
            pause(ms);
            xtest::requestClose(input, window);
            const std::optional<int> status = play.waitEnd(zelvo::test::kHangSeconds);
            if (!status) {
                ++ignored;
                told += what + ": the close request " + std::to_string(ms) + " ms after the menu was up was ignored\n";
                continue;
            }
            EXPECT_EQ(*status, 0) << what;
            EXPECT_NE(zelvo::test::readFile(scope.root() / "stdout").find("saved the state to"), std::string::npos) << what;
            EXPECT_FALSE(zelvo::test::readFile(state).empty()) << what;
            EXPECT_FALSE(xtest::popupShown(input)) << what << ": the menu outlived the program";
        }
    }
    EXPECT_EQ(ignored, 0) << told << "(random moments of seed " << seed << ")";
    XCloseDisplay(input);
}

// Not part of the suite's runs: the suite's isolation check (tests/support/watched_display_test.sh) runs
// it with --gtest_also_run_disabled_tests and kills it with SIGKILL, as ctest's timeout would, while a
// player plays on its JACK server and X server and both stand still (SIGSTOP, as the tests of a halted
// server make them), and then looks for what the servers and the clients left in /dev/shm and /tmp,
// and ends the holder of the display's number, named on the line that says the servers are halted.
// With ZELVO_HALTED_SERVERS_DEAF=1 both servers are deaf to SIGTERM (a preloaded library), as servers
// that take longer to end than the run's watcher waits, so that it has to kill them.
TEST(HaltedServersHeld, DISABLED_UntilTheTestIsKilled) {
    UserDataScope scope;
    const char* deafValue = std::getenv("ZELVO_HALTED_SERVERS_DEAF");
    const bool deaf = deafValue && std::string(deafValue) == "1";
    // Given to the servers alone: the player takes SIGTERM as ever.
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::optional<std::string> before = preloaded ? std::optional<std::string>(preloaded) : std::nullopt;
    if (deaf) {
        ASSERT_EQ(::setenv("LD_PRELOAD", ZELVO_DEAF_TO_SIGTERM_LIBRARY, 1), 0);
    }
    ASSERT_TRUE(XServer::ensure()) << XServer::whyNot();
    jacktest::Server server("zelvo-test-halted-" + std::to_string(::getpid()), kRate, 256);
    if (deaf) before ? ::setenv("LD_PRELOAD", before->c_str(), 1) : ::unsetenv("LD_PRELOAD");
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    for (const pid_t pid : {XServer::pid(), server.pid()}) {
        const std::string maps = zelvo::test::readFile("/proc/" + std::to_string(pid) + "/maps");
        ASSERT_EQ(maps.find(ZELVO_DEAF_TO_SIGTERM_LIBRARY) != std::string::npos, deaf) << "deaf to SIGTERM: server " << pid;
    }
    jacktest::PhraseClient client({}, size_t(kRate));
    ASSERT_TRUE(client.ok());
    PlayProcess play(scope.root() / "stdout");
    ASSERT_TRUE(play.started());
    ASSERT_TRUE(play.waitPlaying());
    server.halt();
    ASSERT_EQ(::kill(XServer::pid(), SIGSTOP), 0);
    const pid_t holder = holdDisplayNumber(XServer::pid(), std::getenv("DISPLAY"));
    ASSERT_GT(holder, 0) << "nothing holds the display number of " << std::getenv("DISPLAY");
    std::printf("halted jackd %s uid %u display %s holder %d\n", server.name().c_str(), unsigned(::getuid()), std::getenv("DISPLAY"),
                int(holder));
    std::fflush(stdout);
    // The bound only ends a check that never kills it.
    for (int i = 0; i < 6000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
