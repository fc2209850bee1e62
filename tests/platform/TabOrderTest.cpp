#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// A: edit; P: panel holding B and C (made in the order C, B, tab orders B before C);
// D: disabled button; E: edit; F: edit that is no tab stop. Made in another order than
// their tab orders.
class TTabForm : public TForm {
public:
    explicit TTabForm(TComponent* AOwner)
        : TForm(AOwner)
    {
        SetBounds(0, 0, 400, 300);
        A = Make<TEdit>(this, "A");
        P = new TPanel(this);
        P->SetBounds(0, 30, 200, 100);
        C = Make<TEdit>(P, "C");
        B = Make<TEdit>(P, "B");
        C->SetTabOrder(1);
        B->SetTabOrder(0);
        F = Make<TEdit>(this, "F");
        D = Make<TButton>(this, "D");
        D->SetEnabled(false);
        E = Make<TEdit>(this, "E");
        F->SetTabStop(false);
        A->SetTabOrder(0);
        P->SetTabOrder(1);
        D->SetTabOrder(2);
        E->SetTabOrder(3);
        F->SetTabOrder(4);
    }
    template <class T> T* Make(TWinControl* pParent, const char* szName)
    {
        T* p = new T(this);
        p->SetParent(pParent);
        p->SetBounds(0, 0, 50, 20);
        p->SetHint(szName);
        return p;
    }
    TEdit *A, *B, *C, *E, *F;
    TPanel* P;
    TButton* D;
};

std::string NameOf(TWinControl* p)
{
    return p ? (p->Hint().empty() ? std::string("P") : p->Hint()) : std::string("-");
}

} // namespace

TEST(TabOrderTest, TheListGoesDepthFirstByTabOrder)
{
    TTabForm form(nullptr);
    std::vector<TWinControl*> aList;
    form.GetTabOrderList(aList);
    std::string sOrder;
    for (TWinControl* p : aList)
        sOrder += NameOf(p);
    EXPECT_EQ(sOrder, "APBCDEF");
}

TEST(TabOrderTest, FindNextSkipsWhatCannotTakeTheFocusAndGoesRound)
{
    TTabForm form(nullptr);
    form.Show(); // controls of a hidden form cannot take the focus
    struct {
        TWinControl* pFrom;
        bool bForward;
        bool bTabStop;
        bool bParent;
        const char* szWant;
    } aCases[] = {
        {form.A, true, true, false, "B"},    // into the panel, which is no tab stop
        {form.B, true, true, false, "C"},
        {form.C, true, true, false, "E"},    // past the disabled button
        {form.E, true, true, false, "A"},    // past F (no tab stop) and round
        {form.A, false, true, false, "E"},   // backwards round
        {form.E, false, true, false, "C"},
        {nullptr, true, true, false, "A"},   // from the start
        {nullptr, false, true, false, "E"},  // from the end
        {form.A, true, false, false, "P"},   // without tab stops the panel counts
        {form.E, true, false, false, "F"},
        {form.A, true, false, true, "P"},    // direct children only
        {form.P, true, false, true, "E"},    // not into the panel, past D
        {form.E, true, false, true, "F"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(NameOf(c.pFrom) + (c.bForward ? " forward" : " back") + (c.bTabStop ? " tabstop" : "") +
                     (c.bParent ? " parent" : ""));
        EXPECT_EQ(NameOf(form.FindNextControl(c.pFrom, c.bForward, c.bTabStop, c.bParent)), c.szWant);
    }
    // Alone in its list, the control finds itself; with nothing that will do, none.
    form.Hide();
    EXPECT_EQ(form.FindNextControl(form.A, true, true, false), nullptr);
    TForm lone(nullptr);
    auto* pOnly = new TEdit(&lone);
    lone.Show();
    EXPECT_EQ(lone.FindNextControl(pOnly, true, true, false), pOnly);
    pOnly->SetEnabled(false);
    EXPECT_EQ(lone.FindNextControl(pOnly, true, true, false), nullptr);
    lone.Hide();
    TForm empty(nullptr);
    EXPECT_EQ(empty.FindNextControl(nullptr, true, true, false), nullptr);
}

// The login dialog's Enter key: the focus moves on to the next tab stop.
TEST(TabOrderTest, SelectNextMovesTheFocus)
{
    TTabForm form(nullptr);
    form.Show();
    form.A->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(form.A->Focused());
    form.SelectNext(form.A, true, true);
    EXPECT_TRUE(form.B->Focused());
    form.SelectNext(form.B, false, true);
    EXPECT_TRUE(form.A->Focused());
    form.Hide();
}
