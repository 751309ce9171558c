// The real program: it starts, shows its window, and ends with exit code 0 when the window is closed.
//
// The offscreen platform offers no way to close a window from outside the process, so the program
// runs on a private virtual X server (Xvfb, headless as well) and is closed the way a window manager
// closes it when the user clicks the close button: a WM_DELETE_WINDOW client message to its window.

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const QString Title = QStringLiteral("Tidemark V1.7");

struct XcbDeleter
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, XcbDeleter>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, XCB_ATOM_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool viewable(xcb_connection_t *connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The program's top-level window once it is mapped; without a window manager it is a child of the root.
xcb_window_t shownWindow(xcb_connection_t *connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (QString::fromUtf8(windowProperty(connection, children[i], XCB_ATOM_WM_NAME)) == Title &&
            viewable(connection, children[i]))
            return children[i];
    }
    return XCB_WINDOW_NONE;
}

QSize size(xcb_connection_t *connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

} // namespace

class TestExecutable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closingTheWindowEndsTheProgram();

private:
    QProcess xserver;
    QProcess program;
};

void TestExecutable::init()
{
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    xserver.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QVERIFY2(xserver.waitForStarted(), "Xvfb is needed (Debian package xvfb)");
}

void TestExecutable::cleanup()
{
    for (QProcess *process : {&program, &xserver}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished();
    }
}

void TestExecutable::closingTheWindowEndsTheProgram()
{
    QTRY_VERIFY_WITH_TIMEOUT(xserver.canReadLine() || xserver.state() == QProcess::NotRunning, 20000);
    const QByteArray display = ':' + xserver.readLine().trimmed();
    QVERIFY2(display.size() > 1, xserver.readAllStandardError().constData());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A form of widgets needs no OpenGL. Left to itself, the xcb plug-in loads its GLX
    // integration to pick a visual for every window, and Mesa's GLX keeps an allocation to
    // process exit that LeakSanitizer reports on a machine with Mesa's drivers installed.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TIDEMARK_PATH), QStringList());
    QVERIFY(program.waitForStarted());

    Connection connection(xcb_connect(display.constData(), nullptr));
    QVERIFY(!xcb_connection_has_error(connection.get()));
    xcb_window_t window = XCB_WINDOW_NONE;
    QTRY_VERIFY_WITH_TIMEOUT(
        (window = shownWindow(connection.get())) != XCB_WINDOW_NONE || program.state() == QProcess::NotRunning, 20000);
    QCOMPARE(program.state(), QProcess::Running);
    const QSize shown = size(connection.get(), window);
    QVERIFY2(shown.width() >= 433 && shown.height() >= 508,
             qPrintable(QStringLiteral("window %1 x %2").arg(shown.width()).arg(shown.height())));

    // The window asks to be told of a close, as every window of a desktop program does.
    const xcb_atom_t protocols = atom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection.get(), "WM_DELETE_WINDOW");
    const QByteArray offered = windowProperty(connection.get(), window, protocols);
    const auto *atoms = reinterpret_cast<const xcb_atom_t *>(offered.constData());
    QVERIFY(std::find(atoms, atoms + offered.size() / int(sizeof(xcb_atom_t)), deleteWindow) !=
            atoms + offered.size() / int(sizeof(xcb_atom_t)));

    xcb_client_message_event_t close = {};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = protocols;
    close.data.data32[0] = deleteWindow;
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&close));
    xcb_flush(connection.get());

    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "tst_executable.moc"
