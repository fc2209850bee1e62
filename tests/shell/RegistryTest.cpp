#include "RealViewsFixture.h"

#include "client/boards/BlockDlg.h"
#include "client/boards/Register.h"
#include "client/boards/SmartKB.h"
#include "client/charts/LineToolBox.h"
#include "client/charts/Register.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Register.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace {

// The slots of a registry that hold something, by name; a view maker as "view " and its type.
std::set<std::string> FilledSlots(const PartRegistry& r)
{
    std::set<std::string> names;
    for (const auto& [iType, pfnMake] : r.m_ViewMakers) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "view %04X", iType);
        if (pfnMake)
            names.insert(sz);
    }
    const std::pair<const char*, bool> aSlots[] = {
        {"smart keyboard", r.m_pfnMakeSmartKB != nullptr},
        {"block dialog", r.m_pfnMakeEdtBlk != nullptr},
        {"pick", r.m_pfnPickStock != nullptr},
        {"picker open", r.m_pfnPickerOpen != nullptr},
        {"picker take", r.m_pfnPickerTakeStock != nullptr},
        {"picker refill", r.m_pfnPickerRefillBlocks != nullptr},
        {"column tables", r.m_pfnWriteColumnTables != nullptr},
        {"info items", r.m_pfnInfoItemsArrived != nullptr},
        {"show info items", r.m_pfnShowInfoItems != nullptr},
        {"index manager", r.m_pfnOpenIndexManager != nullptr},
        {"ask text", r.m_pfnAskText != nullptr},
        {"line tools", r.m_pfnMakeLineToolPalette != nullptr},
        {"order desk", static_cast<bool>(r.m_fnOrderDesk)},
        {"alarm", r.m_pfnMakeAlarm != nullptr},
        {"trading settings", r.m_pfnTradingSettings != nullptr},
        {"alarm list", r.m_pfnAlarmList != nullptr},
        {"triggered", r.m_pfnTriggered != nullptr},
        {"alarm show", r.m_pfnAlarmShow != nullptr},
        {"destroy windows", r.m_pfnDestroyWindows != nullptr},
        {"alarms changed", r.m_pfnAlarmsChanged != nullptr},
        {"deal form", r.m_pfnDealForm != nullptr},
        {"edit alarm", r.m_pfnEditAlarm != nullptr},
        {"triggered deals", r.m_pfnMakeTriggeredDeals != nullptr},
    };
    for (const auto& [szName, bFilled] : aSlots)
        if (bFilled)
            names.insert(szName);
    return names;
}

} // namespace

using RegistryTest = RealViewsTest;

// Each folder fills its own slots, all of them, into the registry it is given and no other;
// together they leave no slot empty.
TEST_F(RegistryTest, EachFolderFillsExactlyItsSlots)
{
    const struct Case {
        const char* szFolder;
        void (*pfnRegister)(PartRegistry&);
        std::set<std::string> expected;
    } cases[] = {
        {"boards", &RegisterBoards,
         {"view 2000", "view 2001", "view 2003", "view 2004", "view 2005", "smart keyboard", "block dialog", "pick", "picker open",
          "picker take", "picker refill", "column tables", "info items", "show info items"}},
        {"charts", &RegisterCharts, {"view 1001", "view 1002", "index manager", "ask text", "line tools"}},
        {"trading", &RegisterTrading,
         {"order desk", "alarm", "trading settings", "alarm list", "triggered", "alarm show", "destroy windows", "alarms changed",
          "deal form", "edit alarm", "triggered deals"}},
    };
    Parts() = PartRegistry {};
    PartRegistry all;
    size_t nSlots = 0;
    for (const Case& c : cases) {
        PartRegistry r;
        c.pfnRegister(r);
        EXPECT_EQ(FilledSlots(r), c.expected) << c.szFolder;
        c.pfnRegister(all);
        nSlots += c.expected.size();
    }
    EXPECT_EQ(FilledSlots(all).size(), nSlots) << "two folders fill the same slot";
    EXPECT_EQ(nSlots, 30u) << "the seven views and the twenty-three other slots";
    EXPECT_TRUE(FilledSlots(Parts()).empty()) << "a folder wrote into the program's registry";
}

// The shell makes the folders' forms and views through the registry, and its own ones when a
// slot is empty; calls that have no form of the shell's own say no.
TEST_F(RegistryTest, EmptySlotsGiveTheShellsOwnFormsAndViews)
{
    RegisterTrading(Parts());
    const struct ViewCase {
        int16_t nType;
        const std::type_info& least;
    } views[] = {
        {VIEW_REPORT, typeid(TLeastBoard)}, {VIEW_REND, typeid(TLeastTrend)}, {VIEW_TECH, typeid(TLeastTech)},
        {VIEW_INTESORT, typeid(TInteSort)}, {VIEW_MSG, typeid(TMsgForm)},     {VIEW_TEXT, typeid(TTextForm)},
        {VIEW_ZQNOTE, typeid(TZQNote)},
    };
    for (bool bRegistered : {true, false}) {
        SCOPED_TRACE(bRegistered ? "registered" : "empty");
        if (!bRegistered)
            Parts() = PartRegistry {};
        for (const ViewCase& v : views) {
            TMultiViewChild* p = Show<TMultiViewChild>(v.nType, STKPTR(0, 0, 7));
            ASSERT_NE(p, nullptr) << v.nType;
            EXPECT_EQ(typeid(*p) == v.least, !bRegistered) << v.nType << " " << typeid(*p).name();
        }
        std::unique_ptr<TSmartKB> pWizard(MakeSmartKB(&Frame()));
        EXPECT_EQ(dynamic_cast<TSmartKBForm*>(pWizard.get()) != nullptr, bRegistered);
        std::unique_ptr<TEdtBlk> pBlocks(MakeEdtBlk(&Frame(), Context(), BLOCK_USER, BLOCK_USER, 0));
        EXPECT_EQ(dynamic_cast<TBlockChooser*>(pBlocks.get()) != nullptr, bRegistered);
        std::unique_ptr<TLineToolPalette> pTools(MakeLineToolPalette(&Frame(), Context()));
        EXPECT_EQ(dynamic_cast<TLineToolBox*>(pTools.get()) != nullptr, bRegistered);
        std::unique_ptr<TAlarm> pAlarm(CreateAlarm(Context()));
        EXPECT_EQ(dynamic_cast<TAlarmStore*>(pAlarm.get()) != nullptr, bRegistered);
    }
    // Nothing of the shell's own to open: no picker, no manager, no prompt.
    StockPick pick {};
    EXPECT_FALSE(PickStock(&Frame(), 0, 0, &pick));
    EXPECT_FALSE(OpenIndexManager(&Frame(), Context()));
    std::string sText = "kept";
    EXPECT_FALSE(AskText(&Frame(), "caption", "prompt", false, 8, &sText));
    EXPECT_EQ(sText, "kept");
}
