/*
 * Passes web addresses, local paths and programs on to the desktop once they pass their checks,
 * and tells whether the clipboard has text. Local paths and programs go through LocalInfo, whose
 * empty result means refusal. OpenUrl and OpenLocalPath share one replaceable launcher and
 * otherwise end in OpenWithDesktop; StartProgram has a launcher of its own and otherwise uses
 * QProcess. The launchers are consulted after the checks, so a refused request does not reach
 * them.
 */
#include "platform/forms/Desktop.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

UrlLauncher& Launcher()
{
    // Built on first use, so a launcher can be installed at any point of start-up. The reference
    // lets SetUrlLauncher replace the stored function.
    static UrlLauncher s_fn;
    return s_fn;
}

ProgramLauncher& Starter()
{
    static ProgramLauncher s_fn;
    return s_fn;
}

// The absolute POSIX path of a program path; empty for an empty one.
QFileInfo LocalInfo(std::string_view sPathGbk)
{
    const std::string sPath(sPathGbk);
    // NativePath takes a C string, which would end at an embedded NUL; the path checked would then
    // be a shorter one than the caller passed.
    if (sPath.empty() || sPath.find('\0') != std::string::npos)
        return QFileInfo();
    const std::string sNative = NativePath(sPath.c_str());
    if (sNative.empty())
        return QFileInfo();
    // A relative path is resolved against the current directory; an absolute one stays as it is.
    return QFileInfo(QDir::current().absoluteFilePath(QFile::decodeName(QByteArray::fromStdString(sNative))));
}

// The desktop's opener, xdg-open, takes the address whatever Qt's display plugin is; without
// it Qt's own services try (a desktop's opener of its own, a portal).
bool OpenWithDesktop(const QUrl& url)
{
    const QString sOpener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (sOpener.isEmpty())
        return QDesktopServices::openUrl(url);
    // A local file goes out as a plain path, other addresses percent-encoded. The encoded form is
    // ASCII, so Latin-1 loses nothing.
    const QString sTarget = url.isLocalFile() ? url.toLocalFile() : QString::fromLatin1(url.toEncoded());
    // The result tells whether xdg-open started; its exit code is not waited for.
    return QProcess::startDetached(sOpener, {sTarget});
}

} // namespace

bool OpenUrl(std::string_view sUrlGbk)
{
    // Blanks around the address go; a control character inside (a line break that could
    // smuggle in a second address) refuses it.
    const QString sText = GbkToQString(sUrlGbk).trimmed();
    for (QChar ch : sText)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    const QUrl url(sText, QUrl::StrictMode);
    // A bare host name without a scheme parses as a relative path and has no host, so it is
    // refused here.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString sScheme = url.scheme().toLower();
    if (sScheme != QLatin1String("http") && sScheme != QLatin1String("https"))
        return false;
    if (const UrlLauncher& fn = Launcher())
        return fn(url.toEncoded().toStdString());
    return OpenWithDesktop(url);
}

UrlLauncher SetUrlLauncher(UrlLauncher fnLauncher)
{
    UrlLauncher fnOld = std::move(Launcher());
    // A moved-from function has an unspecified content, so the slot must be assigned right after
    // the move.
    Launcher() = std::move(fnLauncher);
    return fnOld;
}

bool OpenLocalPath(std::string_view sPathGbk)
{
    const QFileInfo info = LocalInfo(sPathGbk);
    if (info.filePath().isEmpty() || !info.exists())
        return false;
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (const UrlLauncher& fn = Launcher())
        return fn(url.toEncoded().toStdString());
    return OpenWithDesktop(url);
}

bool StartProgram(std::string_view sProgramGbk, const std::vector<std::string>& aArgsGbk, std::string_view sFolderGbk)
{
    const QFileInfo program = LocalInfo(sProgramGbk);
    // Folders usually carry the execute bit too, so isExecutable alone would let one through.
    if (program.filePath().isEmpty() || !program.isFile() || !program.isExecutable())
        return false;
    // Without a folder from the caller, /opt/app/run starts in /opt/app.
    QString sFolder = program.absolutePath();
    if (!sFolderGbk.empty()) {
        const QFileInfo folder = LocalInfo(sFolderGbk);
        if (folder.filePath().isEmpty() || !folder.isDir())
            return false;
        sFolder = folder.absoluteFilePath();
    }
    QStringList args;
    // Each list entry becomes one argument of the program, so blanks and quotes inside it need no
    // escaping.
    for (const std::string& sArg : aArgsGbk)
        args.push_back(GbkToQString(sArg));
    if (const ProgramLauncher& fn = Starter()) {
        std::vector<std::string> aArgs;
        for (const QString& sArg : args)
            aArgs.push_back(sArg.toStdString());
        return fn(QFile::encodeName(program.absoluteFilePath()).toStdString(), aArgs,
                  QFile::encodeName(sFolder).toStdString());
    }
    return QProcess::startDetached(program.absoluteFilePath(), args, sFolder);
}

ProgramLauncher SetProgramLauncher(ProgramLauncher fnLauncher)
{
    ProgramLauncher fnOld = std::move(Starter());
    Starter() = std::move(fnLauncher);
    return fnOld;
}

bool ClipboardHasText()
{
    // Qt may return null here, when the clipboard cannot be read.
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    return pData && pData->hasText();
}
