#include "platform/forms/Desktop.h"
#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the addresses OpenUrl would hand to the desktop, for the scope.
class CLaunches {
public:
    CLaunches()
    {
        m_fnOld = SetUrlLauncher([this](const std::string& sUrl) {
            aUrls.push_back(sUrl);
            return bAnswer;
        });
    }
    ~CLaunches() { SetUrlLauncher(m_fnOld); }
    std::vector<std::string> aUrls;
    bool bAnswer = true;

private:
    UrlLauncher m_fnOld;
};

} // namespace

TEST(DesktopTest, OpensHttpAndHttpsAddressesEncoded)
{
    struct {
        const char* szUtf8;
        const char* szWant;
    } aCases[] = {
        {"http://example.com/", "http://example.com/"},
        {"HTTPS://Example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"  http://example.com/x  ", "http://example.com/x"},
        {"http://example.com/新闻?q=行情", "http://example.com/%E6%96%B0%E9%97%BB?q=%E8%A1%8C%E6%83%85"},
        {"http://user@example.com:8080/p%20q", "http://user@example.com:8080/p%20q"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szUtf8);
        CLaunches launches;
        EXPECT_TRUE(OpenUrl(Utf8ToGbk(c.szUtf8)));
        EXPECT_EQ(launches.aUrls, (std::vector<std::string>{c.szWant}));
    }
    // The handler's failure is the answer.
    CLaunches launches;
    launches.bAnswer = false;
    EXPECT_FALSE(OpenUrl("http://example.com/"));
    EXPECT_EQ(launches.aUrls.size(), 1u);
}

TEST(DesktopTest, RefusesEverythingElseWithoutAskingTheDesktop)
{
    const char* aRefused[] = {
        "",
        "   ",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:support@example.com",
        "ftp://example.com/",
        "iexplore.exe",
        "www.example.com",
        "C:\\Program Files\\x.exe",
        "http://",
        "http:///path",
        "http://example.com/\nhttp://evil.example/",
        "http://example.com/a\x01",
        "http://exa mple.com/",
    };
    CLaunches launches;
    for (const char* sz : aRefused) {
        SCOPED_TRACE(sz);
        EXPECT_FALSE(OpenUrl(sz));
    }
    EXPECT_TRUE(launches.aUrls.empty());
}
