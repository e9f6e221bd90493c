// The editor on an X server short of memory, as a small machine or a limited session has: the server
// may refuse the window's kept picture (a pixmap of the whole window), and the editor then goes on
// without it, drawn on the window itself, instead of ending the program (and a host with it).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "support/HangBound.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"
// Last: Xlib's macros clash with other headers' names.
#include "support/PrivateXServer.h"
#include "support/XTestServer.h"
#include "EditorWindowSupport.h"

namespace fs = std::filesystem;
using namespace hosttest;
using zelvo::test::readFile;

namespace {

// A process's address space in KiB as /proc says it ("VmSize", "VmPeak"); 0 when it cannot be read.
unsigned long addressSpaceKiB(pid_t pid, const std::string& field = "VmSize") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
    return 0;
}

int gErrorSeen = 0;
int noteError(Display*, XErrorEvent* e) {
    gErrorSeen = e->error_code;
    return 0;
}

// What the server answers a client that asks for a pixmap of width x height at the screen's depth:
// Success, or the error (BadAlloc where it has no room).
int pixmapAnswer(Display* d, unsigned width, unsigned height) {
    const XErrorHandler before = XSetErrorHandler(noteError);
    gErrorSeen = Success;
    const Pixmap p = XCreatePixmap(d, DefaultRootWindow(d), width, height, unsigned(DefaultDepth(d, DefaultScreen(d))));
    XSync(d, False);
    const int answer = gErrorSeen;
    if (answer == Success) XFreePixmap(d, p);
    XSync(d, False);
    XSetErrorHandler(before);
    return answer;
}

// A connection to a server that has just been found ready: it starts anew as the client that found it
// ready leaves, and refuses connections meanwhile. Null when it does not take one within seconds.
Display* connectWhenSettled(const std::string& name) {
    Display* d = nullptr;
    for (int i = 0; i < 15000 && !(d = XOpenDisplay(name.c_str())); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return d;
}

// A program started by the test: whether it still runs, and how it ended.
struct Program {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    ~Program() {
        if (pid > 0 && running()) awaitEnd(0);
    }
    bool running() {
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return !ended;
    }
    // Waits up to `seconds` for its end; kills it after that. False when it had to be killed.
    bool awaitEnd(int seconds) {
        for (int i = 0; i < seconds * 50 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!running()) return true;
        ::kill(pid, SIGKILL);
        ended = ::waitpid(pid, &status, 0) == pid;
        return false;
    }
    std::string ending() const {
        if (!ended) return "runs";
        if (WIFEXITED(status)) return "ended, status " + std::to_string(WEXITSTATUS(status));
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    }
};

// The editor's picture at a scale, as `editor --png` draws it.
struct Reference {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

class ShortXServer : public ::testing::Test {
protected:
    zelvo::test::UserDataScope scope;
    fs::path out() const { return scope.root() / "stdout"; }
    fs::path err() const { return scope.root() / "stderr"; }

    Reference reference(const std::string& scale) {
        Reference r;
        const fs::path png = scope.root() / ("editor-" + scale + ".png");
        const pid_t drawer = start({"editor", "--png", png.string(), "--scale", scale}, out(), err());
        int status = 0;
        if (drawer <= 0 || ::waitpid(drawer, &status, 0) != drawer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "editor --png --scale " << scale << ": " << readFile(err());
            return r;
        }
        r.pixels = pngPixels(png, r.width, r.height);
        return r;
    }
};

// Waits until the editor's window is `reference`'s size and the screen shows that picture there, as long
// as the program runs; what differs from it, as a share of the pixels, and the screen's picture.
double shownAgainst(Display* d, Window editor, const Reference& reference, Program& program, std::vector<uint32_t>& seen, int& width) {
    double differ = 1.0;
    for (int i = 0; i < zelvo::test::kHangSeconds * 50 && differ > 0.01 && program.running(); ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ScreenRect shown = screenRect(d, editor);
        if (shown.width != reference.width || shown.height != reference.height) continue;
        seen = screenPixels(d, shown);
        width = shown.width;
        differ = differingShare(seen, reference.pixels);
    }
    return differ;
}

}  // namespace

// An X server with room for everything the editor asks of it but a picture of the whole editor at 200 %:
// `editor --scale 2` opens, shows the editor as `editor --png` draws it and takes clicks; from its
// context menu it goes to 150 % and back to 200 %, each shown whole, and it ends as asked, status 0.
TEST_F(ShortXServer, TheEditorOpensDrawsAndTakesClicksWhereTheServerRefusesItsPicture) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    const Reference at200 = reference("2"), at150 = reference("1.5");
    ASSERT_GT(at200.width, 0);
    ASSERT_GT(at150.width, 0);

    // The server's room is what it takes to start and 3/4 of the editor's picture at 200 %, the same on
    // every machine. What it takes is measured on a first server, under a limit that keeps its optional
    // GL driver out as the short one's does (an Xvfb that loads it takes over 200 MB), once a client is
    // in: an Xvfb starts itself anew whenever its last client leaves.
    unsigned long started = 0;
    {
        guitest::PrivateXServer probe(48 * 1024);
        ASSERT_TRUE(probe.ready()) << "Xvfb did not start within 48 MiB";
        Display* in = connectWhenSettled(probe.name());
        ASSERT_NE(in, nullptr);
        started = addressSpaceKiB(probe.pid());
        XCloseDisplay(in);
    }
    ASSERT_GT(started, 0u) << "cannot read the server's size";
    const unsigned long limit = started + static_cast<unsigned long>(at200.width) * static_cast<unsigned long>(at200.height) * 4 / 1024 * 3 / 4;
    guitest::PrivateXServer x(limit);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start within " << limit << " KiB";
    // A connection of the test's own is open all along, so that the short server never starts anew (it
    // has no room to); it is closed before the server ends (Xlib's default handler of a broken
    // connection ends the program).
    std::unique_ptr<Display, int (*)(Display*)> input(connectWhenSettled(x.name()), XCloseDisplay);
    Display* d = input.get();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(xtest::hasXTest(d));
    // The server is as short as meant: it refuses the picture at 200 %, and has room for one at 150 %
    // (with room to spare: an Xvfb that runs out of memory as a window goes ends).
    ASSERT_EQ(pixmapAnswer(d, unsigned(at200.width), unsigned(at200.height)), BadAlloc);
    ASSERT_EQ(pixmapAnswer(d, unsigned(at150.width), unsigned(at150.height)), Success);

    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    Program editorProgram{start({"editor", "--scale", "2"}, out(), err(), {}, false, {"DISPLAY=" + x.name()})};
    Window editor = 0;
    for (int i = 0; i < zelvo::test::kHangSeconds * 50 && !editor && editorProgram.running(); ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        editor = windowOfClass(d, DefaultRootWindow(d), "Zelvo-1.5");
    if (!editor) {
        const std::string ending = editorProgram.ending();
        editorProgram.awaitEnd(0);
        FAIL() << "no editor window; the program " << ending << ":\n" << readFile(err());
    }

    struct Step {
        const char* what;
        int entry;   // in the menu's GUI Scale; -1: as it opened
        const Reference& picture;
        double scale;
    };
    const Step steps[] = {{"opened at 200 %", -1, at200, 2.0}, {"150 % from the menu", 1, at150, 1.5}, {"200 % from the menu", 0, at200, 2.0}};
    double shownScale = 2.0;
    for (const Step& step : steps) {
        if (step.entry >= 0) {
            const std::string chosen = chooseScaleFromMenu(d, editor, step.entry, shownScale);
            ASSERT_EQ(chosen, "") << step.what << "; the program: " << readFile(err());
        }
        // The pointer rests on no control while the picture is compared.
        const ScreenRect now = screenRect(d, editor);
        moveTo(d, now.x + kMenuSpotX, now.y + now.height - kMenuSpotFromBottom);
        std::vector<uint32_t> seen;
        int width = 0;
        const double differ = shownAgainst(d, editor, step.picture, editorProgram, seen, width);
        const fs::path screenshot = zelvo::test::screenshotPath(std::string("short-x-server-") + std::to_string(int(step.scale * 100)) + ".png");
        writePng(seen, width, screenshot);
        ASSERT_LE(differ, 0.01) << step.what << ": the window does not show the editor as `editor --png` draws it (see " << screenshot
                                << "); the program: " << readFile(err());
        shownScale = step.scale;
    }
    xtest::requestClose(d, editor);
    EXPECT_TRUE(editorProgram.awaitEnd(zelvo::test::kHangSeconds)) << "the editor did not end on the close request";
    EXPECT_EQ(editorProgram.ending(), "ended, status 0") << readFile(err());
    EXPECT_EQ(readFile(err()).find("BadAlloc"), std::string::npos) << readFile(err());
}
