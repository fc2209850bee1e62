#include "platform/core/PlatSound.h"

#include "platform/core/PlatFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// A tone is played from a file made for it in the temporary folder: the file goes when the
// tone has played, or failed to.
TEST(PlatSoundTest, ATonesFileGoesWithItsPlay)
{
    CTempFolder temp;
    const char* szOldTemp = std::getenv("TMPDIR");
    const std::optional<std::string> sOldTemp = szOldTemp ? std::optional<std::string>(szOldTemp) : std::nullopt;
    setenv("TMPDIR", temp.Native().c_str(), 1);
    const std::string sOldDevice = GetSoundDevice();
    SoundRecorder old = SetSoundRecorder({});
    const struct {
        const char* szDevice;
        bool bPlays;
    } aCases[] = {{"null", true}, {"no-such-device", false}};
    for (const auto& c : aCases) {
        SetSoundDevice(c.szDevice);
        EXPECT_EQ(Beep(880, 30) != FALSE, c.bPlays) << c.szDevice;
        EXPECT_EQ(ListFolder(temp.Native()), "") << c.szDevice;
    }
    SetSoundRecorder(old);
    SetSoundDevice(sOldDevice);
    if (sOldTemp)
        setenv("TMPDIR", sOldTemp->c_str(), 1);
    else
        unsetenv("TMPDIR");
}
