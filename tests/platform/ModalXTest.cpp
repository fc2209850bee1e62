// Modal windows on a real X server (Xvfb); the probe (tests/platform/xcb) runs under it.
// Keys typed while a modal form or a message box comes up reach it: Qt gives a key to the window
// that has the focus when it reads the key and drops one for a window a modal one blocks, so the
// keys typed right after the one that opened the form or the box were lost until it had the
// focus. A window shown while a modal form runs takes clicks: Qt blocks every window but the
// modal one, where Windows blocks only those showing when it began.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <unistd.h>

namespace {

class CXServer {
public:
    CXServer()
    {
        // A display number nobody holds.
        for (int n = 90 + getpid() % 100; n < 290 && m_nDisplay < 0; n++) {
            if (!QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)) && !QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n)))
                m_nDisplay = n;
        }
        if (m_nDisplay < 0)
            return;
        m_server.setProgram("Xvfb");
        m_server.setArguments({Name(), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        for (int i = 0; i < 500 && !QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(m_nDisplay)); i++)
            QThread::msleep(10);
        m_bUp = QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(m_nDisplay)) && m_server.state() == QProcess::Running;
    }
    ~CXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    bool Up() const { return m_bUp; }
    QString Name() const { return QString(":%1").arg(m_nDisplay); }

private:
    int m_nDisplay = -1;
    bool m_bUp = false;
    QProcess m_server;
};

// The probe's output for the arguments, under the X server; empty with a failure recorded when
// it did not run to its end.
std::string RunProbe(const CXServer& x, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Name());
    env.insert("LSAN_OPTIONS", "print_suppressions=0:suppressions=" MODAL_LSAN);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(MODAL_PROBE, args);
    if (!probe.waitForFinished(30000)) {
        ADD_FAILURE() << "the probe did not finish";
        return {};
    }
    const QString sOut = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        ADD_FAILURE() << "the probe failed: " << sOut.toStdString();
        return {};
    }
    return sOut.toStdString();
}

TEST(ModalXTest, KeysTypedWhileAModalWindowOpensReachIt)
{
    CXServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    const struct {
        QStringList args;
        const char* szExpected;
    } cases[] = {
        {{"form", "x601512"}, "edit: 601512"}, // the keyboard wizard's code, whole
        {{"box", "x", "Return"}, "box: yes"}, // Return takes the default answer
    };
    for (const auto& c : cases) {
        // The race is lost every time without the wait for the focus; a few tries make it sure.
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(c.args.join(' ').toStdString() + " #" + std::to_string(i));
            EXPECT_EQ(RunProbe(x, c.args), c.szExpected);
        }
    }
}

// The list of triggered orders pops up while the order dialog is open: its "下单" must take the
// click there and then. The main form, showing when the dialog began, stays blocked until the
// dialog ends; afterwards both take clicks.
TEST(ModalXTest, AWindowShownWhileAModalFormRunsTakesClicks)
{
    CXServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    EXPECT_EQ(RunProbe(x, {"click"}), "during: list 1, main 0; after: list 2, main 1");
}

// A form shown again comes to the front of the others, showing already or not: an alarm that
// triggers brings its list up over the windows that covered it.
TEST(ModalXTest, AFormShownAgainComesToTheFront)
{
    CXServer x;
    ASSERT_TRUE(x.Up()) << "Xvfb did not start";
    EXPECT_EQ(RunProbe(x, {"front"}), "first: B; again: A; re-shown: A");
}

} // namespace
