#include "platform/forms/Dialogs.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <QApplication>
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

bool TSaveDialog::Execute()
{
    if (Runner())
        return Runner()(*this);
    const int nFilters = FilterCount();
    QStringList filters;
    for (int i = 1; i <= nFilters; i++) {
        // Qt takes the patterns from the parentheses of a filter's text.
        filters << GbkToQString(FilterDescription(i)) + " (" + QtPatterns(FilterPattern(i)) + ")";
    }
    QFileDialog dialog(QApplication::activeWindow(), GbkToQString(Title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= nFilters)
            dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!InitialDir.empty())
        dialog.setDirectory(QFile::decodeName(NativePath(InitialDir.c_str()).c_str()));
    if (!FileName.empty())
        dialog.selectFile(QFile::decodeName(NativePath(FileName.c_str()).c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = ProgramPath(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    const int iChosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (iChosen >= 0)
        FilterIndex = iChosen + 1;
    return true;
}
