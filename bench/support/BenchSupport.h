// Set-up shared by the benchmark programs: the headless application, a temporary program
// tree, a market of one instrument and a random walk of day bars.
#pragma once

#include "include/DataStruct.h"

#include <functional>
#include <string>
#include <vector>

// The application that windows and sockets need, headless; started on the first call.
void EnsureApplication();

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class CBenchFolder {
public:
    explicit CBenchFolder(const char* szPrefix);
    ~CBenchFolder();
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    // POSIX path, without a trailing '/'.
    const std::string& Path() const { return m_sFolder; }
    // Creates the folder's "bin" and makes it the current directory: the program folder.
    void EnterBin() const;

private:
    std::string m_sFolder;
};

class TMarketData;
// A market of one round-the-clock class (kind 1) with one instrument in row 0: prices in
// hundredths, the last price and the previous close 100.00, volume unit 100. It becomes the
// only market, at index 0, and is left in place for the process.
TMarketData* InstallOneInstrumentMarket(const char* szMarket, const char* szCode, const char* szName);

// nBars day bars from 1970-01-01, a seeded random walk around 100 with prices times
// uPriceRate and volumes from 1000 to 9999.
std::vector<BarRecord> RandomWalkBars(UINT nBars, UINT uPriceRate);

class TForm;
class TTechForm;
class TTerminal;
struct MVCDATA_12;
// The host form borderless at w x h and shown, with a page whose one pane shows the day
// K-line chart of the installed instrument (market 0, row 0) without its information
// window; fnData fills the pane's stored view data first. Null when no chart was made.
// The context of pages on host forms: no main window, every market granted.
TTerminal& HostContext();

TTechForm* OpenDayChart(TForm* pHost, int w, int h, const std::function<void(MVCDATA_12&)>& fnData = nullptr);
