// SPDX-License-Identifier: MIT
// The main window on a real X server (Xvfb), with and without a real window manager
// (openbox): NOKU is started and closed again and again, as a user would, and its window must
// come up where it was and save the same outer bounds every time.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString Title = QStringLiteral("NOKU 110108");

// Polls `ready` every 20 ms until it holds or `timeout` has passed.
bool WaitFor(const std::function<bool()> &ready, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!ready()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts a program with extra environment variables; `keepFd` stays open in the child.
pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env,
            int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const std::string &entry : env)
        ::putenv(const_cast<char *>(entry.c_str()));
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            ::close(fd);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after a while.
void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, 5s)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

bool Installed(const char *program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// A connection to the X server with the few requests the test needs.
class XDisplay {
  public:
    explicit XDisplay(const std::string &name) : connection_(xcb_connect(name.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XDisplay() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_atom_t Atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The 32-bit values (or the bytes, for 8-bit properties) of a window's property.
    std::vector<uint32_t> Property(xcb_window_t window, const char *name) {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        } else if (reply && reply->format == 8) {
            const auto *data = static_cast<const uint8_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return values;
    }

    bool HasWindowManager() { return !Property(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }

    // The mapped top-level client window of process `pid` whose title is NOKU's.
    std::optional<xcb_window_t> MainWindowOf(pid_t pid) {
        const QByteArray title = Title.toUtf8();
        const std::vector<uint32_t> titleBytes(title.begin(), title.end());
        std::vector<xcb_window_t> candidates;
        for (xcb_window_t top : Children(root_)) {
            candidates.push_back(top);
            for (xcb_window_t child : Children(top))  // a client inside a frame
                candidates.push_back(child);
        }
        for (xcb_window_t window : candidates) {
            const std::vector<uint32_t> owner = Property(window, "_NET_WM_PID");
            if (owner.size() == 1 && owner[0] == uint32_t(pid) && Viewable(window) &&
                Property(window, "_NET_WM_NAME") == titleBytes)
                return window;
        }
        return std::nullopt;
    }

    // The window's outer bounds on the screen: the client's place and size grown by the
    // frame the window manager reports.
    QRect OuterBounds(xcb_window_t window) {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect bounds;
        if (geometry && place)
            bounds = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(place);
        const std::vector<uint32_t> frame = Property(window, "_NET_FRAME_EXTENTS");
        if (frame.size() == 4)  // left, right, top, bottom
            bounds.adjust(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
        return bounds;
    }

    // Waits until the program has handled every event sent to its window so far: it answers a
    // _NET_WM_PING in turn with those events, so once the answer is back it knows the window's
    // place, size and frame as the server does. False when no answer came.
    bool Sync(xcb_window_t window) {
        const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;  // where Qt sends the answer
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask);
        const xcb_atom_t ping = Atom("_NET_WM_PING");
        const uint32_t stamp = ++pings_;
        SendClientMessage(window, window, Atom("WM_PROTOCOLS"), {ping, stamp, window, 0, 0});
        return WaitFor(
            [&] {
                bool answered = false;
                while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                        const auto *message =
                            reinterpret_cast<const xcb_client_message_event_t *>(event);
                        answered = answered || (message->data.data32[0] == ping &&
                                                message->data.data32[1] == stamp &&
                                                message->data.data32[2] == window);
                    }
                    std::free(event);
                }
                return answered;
            },
            5s);
    }

    // Asks the window to close, as the close box does (WM_DELETE_WINDOW).
    void Close(xcb_window_t window) {
        SendClientMessage(window, window, Atom("WM_PROTOCOLS"),
                          {Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
    }

    // Asks the window manager to maximize the window, as its maximize button does.
    void Maximize(xcb_window_t window) {
        SendClientMessage(
            root_, window, Atom("_NET_WM_STATE"),
            {1, Atom("_NET_WM_STATE_MAXIMIZED_VERT"), Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0});
    }

    bool IsMaximized(xcb_window_t window) {
        const std::vector<uint32_t> state = Property(window, "_NET_WM_STATE");
        auto has = [&](xcb_atom_t atom) {
            return std::find(state.begin(), state.end(), atom) != state.end();
        };
        return has(Atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
               has(Atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }

  private:
    std::vector<xcb_window_t> Children(xcb_window_t window) {
        std::vector<xcb_window_t> children;
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree) {
            const xcb_window_t *list = xcb_query_tree_children(tree);
            children.assign(list, list + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return children;
    }

    bool Viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    void SendClientMessage(xcb_window_t to, xcb_window_t about, xcb_atom_t type,
                           const std::vector<uint32_t> &data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = about;
        event.type = type;
        for (std::size_t i = 0; i < data.size() && i < 5; ++i)
            event.data.data32[i] = data[i];
        const uint32_t mask = to == root_ ? uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)
                                          : uint32_t(XCB_EVENT_MASK_NO_EVENT);
        xcb_send_event(connection_, 0, to, mask, reinterpret_cast<const char *>(&event));
        xcb_flush(connection_);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    uint32_t pings_ = 0;
};

// An X server of 1280 x 1024 pixels (or `screen`), optionally with openbox managing its
// windows.
class XSession {
  public:
    explicit XSession(bool withWindowManager, const std::string &screen = "1280x1024x24") {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Xvfb picks a free display and writes its number to the pipe once it is ready.
        server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"},
                        {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c;
        while (::poll(&ready, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (number.empty())
            return;
        name_ = ":" + number;
        if (withWindowManager) {
            manager_ = Spawn({"openbox"}, {"DISPLAY=" + name_});
            XDisplay display(name_);
            if (!WaitFor([&] { return display.HasWindowManager(); }, 10s))
                name_.clear();
        }
    }
    ~XSession() {
        Stop(manager_);
        Stop(server_);
    }
    const std::string &name() const { return name_; }

  private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
};

class WindowBoundsX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("openbox"))
            GTEST_SKIP() << "Xvfb or openbox is missing; scripts/install-deps.sh installs both";
        ASSERT_TRUE(dir_.isValid());
        // NOKU keeps its settings in the configuration folder it is given in here.
        program_ = dir_.filePath(QStringLiteral("NOKU"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NOKU_PATH), program_));
        QDir().mkpath(dir_.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString ConfigHome() const { return dir_.filePath(QStringLiteral("config")); }
    QString SettingsPath() const { return ConfigHome() + QStringLiteral("/noku/NOKU.ini"); }

    void WriteBounds(const QRect &bounds) {
        IniFile ini = IniFile::FromBytes({});
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("X"), bounds.x());
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Y"), bounds.y());
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("W"), bounds.width());
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("H"), bounds.height());
        ASSERT_TRUE(ini.Save(SettingsPath()));
    }

    QRect SavedBounds() {
        const std::optional<IniFile> ini = IniFile::Load(SettingsPath());
        if (!ini)
            return {};
        auto key = [&](const char *name) {
            return ini->ReadInteger(QStringLiteral("Main"), QString::fromLatin1(name), -1);
        };
        return QRect(key("X"), key("Y"), key("W"), key("H"));
    }

    struct Run {
        QRect shown;  // the outer bounds on the screen once NOKU was up
        QRect saved;  // the bounds in the settings file after it closed
    };

    // Starts NOKU, waits until its window shows `expected` (or a while has passed), runs
    // `whileUp` on it, closes it through its close box and reads what it saved.
    Run StartAndClose(const XSession &session, const QRect &expected,
                      const std::function<void(XDisplay &, xcb_window_t)> &whileUp = {},
                      const std::vector<std::string> &moreEnv = {}) {
        Run run;
        XDisplay display(session.name());
        EXPECT_TRUE(display.ok());
        std::vector<std::string> env = {
            "DISPLAY=" + session.name(), "QT_QPA_PLATFORM=xcb",
            "XDG_RUNTIME_DIR=" + dir_.filePath(QStringLiteral("runtime")).toStdString(),
            "XDG_CONFIG_HOME=" + ConfigHome().toStdString()};
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        const pid_t pid = Spawn({program_.toStdString()}, env);
        std::optional<xcb_window_t> window;
        const bool up =
            WaitFor([&] { return (window = display.MainWindowOf(pid)).has_value(); }, 20s);
        EXPECT_TRUE(up) << "NOKU's window did not come up";
        if (up) {
            WaitFor([&] { return display.OuterBounds(*window) == expected; }, 3s);
            run.shown = display.OuterBounds(*window);
            if (whileUp)
                whileUp(display, *window);
            // The bounds it saves are the ones it knows: let it catch up with the server.
            EXPECT_TRUE(display.Sync(*window)) << "NOKU did not answer a ping";
            display.Close(*window);
        }
        int status = -1;
        if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s)) {
            ADD_FAILURE() << "NOKU did not end after its window was closed";
            Stop(pid);
        }
        run.saved = SavedBounds();
        return run;
    }

    // Five starts and closes leave the bounds as they are, shown and saved.
    void ExpectFiveRoundTrips(const XSession &session, const QRect &bounds) {
        for (int start = 1; start <= 5; ++start) {
            const Run run = StartAndClose(session, bounds);
            EXPECT_EQ(run.shown, bounds) << "start " << start;
            EXPECT_EQ(run.saved, bounds) << "start " << start;
        }
    }

    QTemporaryDir dir_;
    QString program_;
};

TEST_F(WindowBoundsX11Test, KeepsItsPlaceAndSizeUnderAWindowManager) {
    XSession session(true);
    ASSERT_FALSE(session.name().empty()) << "Xvfb or openbox did not start";
    const QRect bounds(210, 130, 820, 410);
    WriteBounds(bounds);
    ExpectFiveRoundTrips(session, bounds);
}

TEST_F(WindowBoundsX11Test, KeepsItsPlaceAndSizeWithoutAWindowManager) {
    XSession session(false);
    ASSERT_FALSE(session.name().empty()) << "Xvfb did not start";
    const QRect bounds(210, 130, 820, 410);
    WriteBounds(bounds);
    ExpectFiveRoundTrips(session, bounds);
}

TEST_F(WindowBoundsX11Test, AMaximizedWindowSavesItsMaximizedBoundsAndComesBackNormal) {
    XSession session(true);
    ASSERT_FALSE(session.name().empty()) << "Xvfb or openbox did not start";
    WriteBounds(QRect(210, 130, 820, 410));
    QRect maximized;
    const Run first = StartAndClose(
        session, QRect(210, 130, 820, 410), [&](XDisplay &display, xcb_window_t window) {
            display.Maximize(window);
            ASSERT_TRUE(WaitFor([&] { return display.IsMaximized(window); }, 5s));
            WaitFor(
                [&] {
                    // openbox takes the borders away a moment after it reports the
                    // maximized state: wait for the frame to cover the screen exactly.
                    maximized = display.OuterBounds(window);
                    return maximized.size() == QSize(1280, 1024);
                },
                5s);
        });
    EXPECT_EQ(first.saved, maximized);
    EXPECT_EQ(maximized.size(), QSize(1280, 1024));
    ExpectFiveRoundTrips(session, maximized);
}

TEST_F(WindowBoundsX11Test, BoundsOffEveryScreenOrTooSmallGiveTheFirstRunsBounds) {
    XSession session(true);
    ASSERT_FALSE(session.name().empty()) << "Xvfb or openbox did not start";
    // Two thirds of the 1280 x 1024 screen each way, in its middle.
    const QRect firstRun(213, 171, 853, 682);
    for (const QRect &stored : {QRect(3000, 2000, 800, 400), QRect(200, 150, 1, 1)}) {
        WriteBounds(stored);
        const Run run = StartAndClose(session, firstRun);
        EXPECT_EQ(run.shown, firstRun) << stored.x() << "," << stored.y();
        EXPECT_EQ(run.saved, firstRun) << stored.x() << "," << stored.y();
    }
}

// At twice the scale on a small screen, the first window and one restored from settings lie
// fully on the screen.
TEST_F(WindowBoundsX11Test, AScaledWindowFitsTheScreen) {
    XSession session(true, "1400x900x24");
    ASSERT_FALSE(session.name().empty()) << "Xvfb or openbox did not start";
    const QRect screen(0, 0, 1400, 900);
    for (bool restored : {false, true}) {
        if (restored)
            WriteBounds(QRect(100, 100, 1000, 300));
        else
            QFile::remove(SettingsPath());
        const Run run = StartAndClose(session, QRect(), {}, {"QT_SCALE_FACTOR=2"});
        EXPECT_TRUE(screen.contains(run.shown))
            << (restored ? "restored " : "first ") << run.shown.x() << "," << run.shown.y() << " "
            << run.shown.width() << "x" << run.shown.height();
    }
}

}  // namespace
