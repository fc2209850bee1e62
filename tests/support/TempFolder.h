// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away. Helpers to put and take whole files by their POSIX paths.
#pragma once

#include <string>

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // POSIX path ending with '/', and the same folder written the program's way ('\').
    const std::string& Native() const { return m_sNative; }
    std::string Program() const;
    std::string Native(const std::string& relative) const { return m_sNative + relative; }
    std::string Program(const std::string& relative) const;

private:
    std::string m_sNative;
};

// The folder of one test program's run, made where a CTempFolder would go: while it lives the
// environment's TMPDIR names it, so every scratch folder of the run goes inside it, those of
// the death tests' child processes (which may die before they clean up) included. It is
// removed with everything in it when the run ends.
class CRunFolder {
public:
    CRunFolder();
    ~CRunFolder();
    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

private:
    std::string m_sPath;
};

// Whole-file helpers on POSIX paths (parent folders are created by PutFile).
void PutFile(const std::string& native, const std::string& bytes);
std::string TakeFile(const std::string& native); // empty when missing
bool IsFile(const std::string& native);
// Names in a folder, sorted.
std::string ListFolder(const std::string& native);

// The folder pictures made for looking at are saved in: TELVARO_SHOTS when it names one,
// else a folder inside the run's own scratch folder. Made when missing.
std::string ShotFolder();
