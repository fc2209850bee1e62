#include "platform/forms/Dialogs.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>

#include <utility>
#include <vector>

namespace {

SaveDialogRunner& Runner()
{
    static SaveDialogRunner s_fnRunner;
    return s_fnRunner;
}

OpenDialogRunner& OpenRunner()
{
    static OpenDialogRunner s_fnRunner;
    return s_fnRunner;
}

ColorDialogRunner& ColorRunner()
{
    static ColorDialogRunner s_fnRunner;
    return s_fnRunner;
}

std::vector<std::string> SplitFilter(const std::string& sFilter)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= sFilter.size()) {
        size_t j = sFilter.find('|', i);
        if (j == std::string::npos)
            j = sFilter.size();
        parts.push_back(sFilter.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// "*.png;*.PNG" as Qt writes patterns: "*.png *.PNG".
QString QtPatterns(const std::string& sPattern)
{
    QString s = GbkToQString(sPattern);
    s.replace(';', ' ');
    return s;
}

} // namespace

SaveDialogRunner SetSaveDialogRunner(SaveDialogRunner fnRunner)
{
    return std::exchange(Runner(), std::move(fnRunner));
}

TSaveDialog::TSaveDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

int TSaveDialog::FilterCount() const
{
    return Filter.empty() ? 0 : static_cast<int>(SplitFilter(Filter).size() / 2);
}

std::string TSaveDialog::FilterDescription(int Index) const
{
    if (Index < 1 || Index > FilterCount())
        return std::string();
    return SplitFilter(Filter)[size_t(Index - 1) * 2];
}

std::string TSaveDialog::FilterPattern(int Index) const
{
    if (Index < 1 || Index > FilterCount())
        return std::string();
    return SplitFilter(Filter)[size_t(Index - 1) * 2 + 1];
}

namespace {

// The desktop's file dialog over a save or open dialog's fields; FileName and FilterIndex
// take the choice.
bool RunFileDialog(TSaveDialog& d, bool bOpen)
{
    const int nFilters = d.FilterCount();
    QStringList filters;
    for (int i = 1; i <= nFilters; i++) {
        // Qt takes the patterns from the parentheses of a filter's text.
        filters << GbkToQString(d.FilterDescription(i)) + " (" + QtPatterns(d.FilterPattern(i)) + ")";
    }
    QFileDialog dialog(QApplication::activeWindow(), GbkToQString(d.Title));
    dialog.setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (d.FilterIndex >= 1 && d.FilterIndex <= nFilters)
            dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    }
    if (!d.InitialDir.empty())
        dialog.setDirectory(QFile::decodeName(NativePath(d.InitialDir.c_str()).c_str()));
    if (!d.FileName.empty())
        dialog.selectFile(QFile::decodeName(NativePath(d.FileName.c_str()).c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    d.FileName = ProgramPath(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    const int iChosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (iChosen >= 0)
        d.FilterIndex = iChosen + 1;
    return true;
}

} // namespace

OpenDialogRunner SetOpenDialogRunner(OpenDialogRunner fnRunner)
{
    return std::exchange(OpenRunner(), std::move(fnRunner));
}

ColorDialogRunner SetColorDialogRunner(ColorDialogRunner fnRunner)
{
    return std::exchange(ColorRunner(), std::move(fnRunner));
}

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TSaveDialog(AOwner)
{
}

bool TOpenDialog::Execute()
{
    const bool bChosen = OpenRunner() ? OpenRunner()(*this) : RunFileDialog(*this, true);
    if (!bChosen)
        return false;
    const QFileInfo info(QFile::decodeName(NativePath(FileName.c_str()).c_str()));
    return info.exists() && info.isFile();
}

TColorDialog::TColorDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

bool TColorDialog::Execute()
{
    if (ColorRunner())
        return ColorRunner()(*this);
    const QColor initial(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow());
    if (!chosen.isValid())
        return false;
    Color = unsigned(chosen.red()) | unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16;
    return true;
}

bool TSaveDialog::Execute()
{
    if (Runner())
        return Runner()(*this);
    return RunFileDialog(*this, false);
}

