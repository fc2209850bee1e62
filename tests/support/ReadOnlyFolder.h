// A folder and everything in it made read-only for this thread while the object lives: the write
// bits are taken off and the thread gives up passing over file modes (the tests run as root).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class CReadOnlyFolder {
public:
    explicit CReadOnlyFolder(const std::string& sNative);
    ~CReadOnlyFolder();
    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;

    // False when the thread could not give up passing over file modes.
    bool IsSet() const { return m_bSet; }

private:
    std::vector<std::pair<std::string, mode_t>> m_aModes;
    bool m_bSet = false;
};
