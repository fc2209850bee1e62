// The save dialog: the desktop's file dialog asking for the name of a file to write.
// GUI thread.
#pragma once

#include "platform/forms/Classes.h"

#include <functional>
#include <string>

class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* AOwner);

    // Title and filter descriptions are GBK. Filter pairs a description with its patterns:
    // "PNG(*.PNG)|*.png|位图(*.BMP)|*.bmp". FilterIndex counts the pairs from 1 and holds the
    // chosen one after Execute. InitialDir and FileName are program paths (FileName the
    // chosen file after Execute).
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;

    // Shows the dialog modally over the active window. True when the user chose a name;
    // the dialog asks nothing about an existing file, the caller does.
    bool Execute();

    // The filter's descriptions (GBK) and patterns, pair by pair.
    int FilterCount() const;
    std::string FilterDescription(int Index) const; // Index from 1
    std::string FilterPattern(int Index) const;
};

// Tests answer save dialogs without showing them: while a runner is installed, Execute
// hands it the dialog (to set FileName and FilterIndex) and returns its answer. An empty
// function restores the desktop's dialog. Returns the runner it replaced.
typedef std::function<bool(TSaveDialog& Dialog)> SaveDialogRunner;
SaveDialogRunner SetSaveDialogRunner(SaveDialogRunner fnRunner);

// The open dialog: the desktop's file dialog asking for an existing file to read. Title,
// Filter, FilterIndex, InitialDir and FileName as in the save dialog; only an existing file
// can be chosen.
class TOpenDialog : public TSaveDialog {
public:
    explicit TOpenDialog(TComponent* AOwner);
    // Lists only folders and the files this system can run (programs have no common name
    // pattern here); the filter's patterns still apply.
    bool ExecutablesOnly = false;
    // Shows the dialog modally over the active window. True when the user chose a file that
    // exists.
    bool Execute();
};

// Tests answer open dialogs as they answer save dialogs. A runner's choice of a file that
// does not exist is refused (Execute returns false).
typedef std::function<bool(TOpenDialog& Dialog)> OpenDialogRunner;
OpenDialogRunner SetOpenDialogRunner(OpenDialogRunner fnRunner);

// The colour dialog: the desktop's colour picker. Color (0x00BBGGRR) is the colour shown
// first and, after Execute returned true, the chosen one.
class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* AOwner);
    unsigned Color = 0;
    bool Execute();
};

// Tests pick colours without the picker: while a runner is installed, Execute hands it the
// dialog (to set Color) and returns its answer.
typedef std::function<bool(TColorDialog& Dialog)> ColorDialogRunner;
ColorDialogRunner SetColorDialogRunner(ColorDialogRunner fnRunner);

// The font dialog: the desktop's font chooser with a colour button. Font holds the font
// shown first and, after Execute returned true, the chosen one: face (GBK), Height in
// pixels (negative: character height), Style and Color (0x00BBGGRR).
class TFont;
class TFontDialog : public TComponent {
public:
    explicit TFontDialog(TComponent* AOwner);
    ~TFontDialog() override;
    TFont* Font() { return m_pFont; }
    bool Execute();

private:
    TFont* m_pFont;
};

// Tests choose fonts without the chooser: while a runner is installed, Execute hands it the
// dialog (to change Font) and returns its answer.
typedef std::function<bool(TFontDialog& Dialog)> FontDialogRunner;
FontDialogRunner SetFontDialogRunner(FontDialogRunner fnRunner);
