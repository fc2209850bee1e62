/*
 * Runs the modal save, open, colour and font dialogs and copies the user's choice back into the
 * dialog object's fields. Each Execute first looks for an installed runner, which then answers in
 * place of the Qt dialog. Save and open share RunFileDialog, which turns the filter pairs into
 * Qt's filter texts and the chosen text back into a FilterIndex; open then checks the chosen file
 * once more, whoever chose it. Colours travel as 0x00BBGGRR and are taken apart and rebuilt around
 * each Qt call.
 */
#include "platform/forms/Dialogs.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Graphics.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

SaveDialogRunner& Runner()
{
    // One runner for the whole process, empty until a test installs one; an empty function tests
    // false, which sends Execute to the real dialog.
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

FontDialogRunner& FontRunner()
{
    static FontDialogRunner s_fnRunner;
    return s_fnRunner;
}

std::vector<std::string> SplitFilter(const std::string& sFilter)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes size() so that a trailing bar yields a last empty part: "a|" gives "a"
    // and "". Without a bar at the end, j + 1 passes size() and the loop stops.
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
    // The old runner is handed back, so a test can reinstall it when it is done.
    return std::exchange(Runner(), std::move(fnRunner));
}

TSaveDialog::TSaveDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

int TSaveDialog::FilterCount() const
{
    // The division drops a description without a pattern: "PNG|*.png|BMP" has three parts and
    // counts as one pair.
    return Filter.empty() ? 0 : static_cast<int>(SplitFilter(Filter).size() / 2);
}

std::string TSaveDialog::FilterDescription(int Index) const
{
    if (Index < 1 || Index > FilterCount())
        return std::string();
    // Pair 2 has its description in part 2 and its pattern in part 3, counted from 0. The range
    // check above keeps both inside the list.
    return SplitFilter(Filter)[size_t(Index - 1) * 2];
}

std::string TSaveDialog::FilterPattern(int Index) const
{
    if (Index < 1 || Index > FilterCount())
        return std::string();
    return SplitFilter(Filter)[size_t(Index - 1) * 2 + 1];
}

namespace {

// Folders and the files that can be run, of the file dialog's own model.
class CExecutableFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int iRow, const QModelIndex& parent) const override
    {
        // With a source model of another type there is nothing to judge a row by, so it is shown.
        const auto* pFiles = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!pFiles)
            return true;
        const QFileInfo info = pFiles->fileInfo(pFiles->index(iRow, 0, parent));
        // Folders pass whatever they contain, or the user could not walk down to a program.
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

// The desktop's file dialog over a save or open dialog's fields; FileName and FilterIndex
// take the choice.
bool RunFileDialog(TSaveDialog& d, bool bOpen, bool bExecutables = false)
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
    // Only the dialog of the toolkit takes a filter of its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog, bExecutables);
    // The dialog is the filter's parent and deletes it when this function returns.
    if (bExecutables)
        dialog.setProxyModel(new CExecutableFilter(&dialog));
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // A FilterIndex outside the pairs is ignored and the dialog keeps its own initial filter.
        if (d.FilterIndex >= 1 && d.FilterIndex <= nFilters)
            dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    }
    if (!d.InitialDir.empty())
        dialog.setDirectory(QFile::decodeName(NativePath(d.InitialDir.c_str()).c_str()));
    // Comes after InitialDir on purpose: a name with an absolute path moves the dialog to that
    // file's folder, which setDirectory would undo if it ran later.
    if (!d.FileName.empty())
        dialog.selectFile(QFile::decodeName(NativePath(d.FileName.c_str()).c_str()));
    // On cancel the fields keep what the caller put in.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    d.FileName = ProgramPath(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    // The choice is found by its text, so of two pairs with equal texts the first is reported.
    // Without filters the search gives -1 and FilterIndex stays.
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
    const bool bChosen = OpenRunner() ? OpenRunner()(*this) : RunFileDialog(*this, true, ExecutablesOnly);
    if (!bChosen)
        return false;
    // Applies to a runner's answer as well as to the dialog's. On a refusal FileName already holds
    // the refused choice.
    const QFileInfo info(QFile::decodeName(NativePath(FileName.c_str()).c_str()));
    return info.exists() && info.isFile() && (!ExecutablesOnly || info.isExecutable());
}

TColorDialog::TColorDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

bool TColorDialog::Execute()
{
    if (ColorRunner())
        return ColorRunner()(*this);
    // Red sits in the lowest byte: 0x00FF8000 is red 0x00, green 0x80, blue 0xFF.
    const QColor initial(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow());
    // A cancelled picker returns an invalid colour; Color then stays unchanged.
    if (!chosen.isValid())
        return false;
    // Packs the bytes the other way round: red 0x12, green 0x34, blue 0x56 become 0x00563412.
    Color = unsigned(chosen.red()) | unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16;
    return true;
}

bool TSaveDialog::Execute()
{
    if (Runner())
        return Runner()(*this);
    return RunFileDialog(*this, false);
}


TFontDialog::TFontDialog(TComponent* AOwner)
    : TComponent(AOwner)
    , m_pFont(new TFont)
{
}

TFontDialog::~TFontDialog()
{
    // The font is created in the constructor and owned here, so a pointer from Font() ends with
    // the dialog object.
    delete m_pFont;
}

FontDialogRunner SetFontDialogRunner(FontDialogRunner fnRunner)
{
    return std::exchange(FontRunner(), std::move(fnRunner));
}

bool TFontDialog::Execute()
{
    if (FontRunner())
        return FontRunner()(*this);
    QFont initial(GbkToQString(m_pFont->Name()));
    // Height -16 asks for 16 pixels, and 20 gives 20 * 4 / 5 = 16. A height of 0 is raised to 1,
    // because Qt rejects a pixel size of 0.
    const int iHeight = m_pFont->Height();
    // A positive height is the cell height; the character height is about four fifths.
    initial.setPixelSize(std::max(1, iHeight < 0 ? -iHeight : iHeight * 4 / 5));
    const TFontStyles uStyle = m_pFont->Style();
    initial.setBold(uStyle & fsBold);
    initial.setItalic(uStyle & fsItalic);
    initial.setUnderline(uStyle & fsUnderline);
    initial.setStrikeOut(uStyle & fsStrikeOut);

    QFontDialog dialog(initial, QApplication::activeWindow());
    // The colour button is placed in this dialog's own layout, which a native chooser would not
    // show.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // A working copy: the button changes this, and m_pFont gets it only once the dialog is
    // accepted.
    COLORREF crColor = ColorToRGB(m_pFont->Color());
    auto* pColor = new QPushButton(QString::fromUtf8("颜色(&C)..."), &dialog);
    // name() returns "#ff8000" for 0x000080FF; mid(1) drops its hash sign because the style text
    // already has one.
    auto showColor = [pColor, &crColor] {
        pColor->setStyleSheet(QStringLiteral("QPushButton { color: #%1; }")
                                  .arg(QColor(int(crColor & 0xFF), int((crColor >> 8) & 0xFF), int((crColor >> 16) & 0xFF))
                                           .name()
                                           .mid(1)));
    };
    showColor();
    // The captured references hold because clicks arrive while exec runs below, when both locals
    // still exist.
    QObject::connect(pColor, &QPushButton::clicked, [&dialog, &crColor, showColor] {
        const QColor chosen = QColorDialog::getColor(
            QColor(int(crColor & 0xFF), int((crColor >> 8) & 0xFF), int((crColor >> 16) & 0xFF)), &dialog);
        if (chosen.isValid()) {
            crColor = unsigned(chosen.red()) | unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16;
            showColor();
        }
    });
    // rowCount() is the index of the next free row, so the button lands below the existing
    // controls; another kind of layout gets it at its end.
    if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout()))
        pGrid->addWidget(pColor, pGrid->rowCount(), 0);
    else if (dialog.layout())
        dialog.layout()->addWidget(pColor);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    const QFont chosen = dialog.selectedFont();
    // A font sized in points reports pixel size -1 and is converted at 96 dots per inch: 12 points
    // give 12 * 96 / 72 = 16 pixels.
    const int iPixels = chosen.pixelSize() > 0 ? chosen.pixelSize()
                                               : std::max(1, int(chosen.pointSizeF() * 96.0 / 72.0 + 0.5));
    m_pFont->SetName(QStringToGbk(chosen.family()));
    // Stored negative, as a character height, so the next Execute shows the same size without the
    // four-fifths scaling.
    m_pFont->SetHeight(-iPixels);
    // Built up from zero, so a style the user switched off is cleared in the font too.
    TFontStyles uChosen = 0;
    if (chosen.bold())
        uChosen |= fsBold;
    if (chosen.italic())
        uChosen |= fsItalic;
    if (chosen.underline())
        uChosen |= fsUnderline;
    if (chosen.strikeOut())
        uChosen |= fsStrikeOut;
    m_pFont->SetStyle(uChosen);
    m_pFont->SetColor(TColor(crColor));
    return true;
}
