// The X servers of the window tests answer every connection once they are ready: the program under
// test opens its display once, as it does on a desktop, often just after a connection of the test's
// own has closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/PrivateXServer.h"
// Last: Xlib's macros would clash with the headers above.
#include "support/XServer.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Opens `name` `rounds` times, each once with no second try, each right after the last closed: every
// one is answered, and the server is the same all along (a property set on its root window by the
// first stays). Empty when so, else what went wrong.
std::string answersEveryConnection(const std::string& name, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        Display* d = XOpenDisplay(name.c_str());
        if (!d) return "connection " + std::to_string(round + 1) + " of " + std::to_string(rounds) + " to " + name + " was refused";
        const Atom mark = XInternAtom(d, "ZELVO_TEST_SERVER_MARK", False);
        std::string fault;
        if (round == 0) {
            const unsigned char one = 1;
            XChangeProperty(d, DefaultRootWindow(d), mark, XA_CARDINAL, 8, PropModeReplace, &one, 1);
            XSync(d, False);
        } else {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(d, DefaultRootWindow(d), mark, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
            if (type == None) fault = "the root window lost its property by connection " + std::to_string(round + 1) + ": the server was reset";
            if (data) XFree(data);
        }
        XCloseDisplay(d);
        if (!fault.empty()) return fault;
    }
    return "";
}

}  // namespace

TEST(TestXServers, AnswerEveryConnectionOnceReadyAfterTheirLastClientLeft) {
    // The display the test program's window tests share (nothing else of this test's is connected
    // to it), and one of a test's own.
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    EXPECT_EQ(answersEveryConnection(std::getenv("DISPLAY"), 20), "") << "the test program's display";
    guitest::PrivateXServer own;
    ASSERT_TRUE(own.ready());
    EXPECT_EQ(answersEveryConnection(own.name(), 20), "") << "a test's own display";
}
