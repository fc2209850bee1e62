/*
 * Checks a growable array through a derived probe that exposes its capacity and growth step.
 * Adding to a full array raises the capacity by the step and then doubles the step, while SetSize
 * grows without touching the step. Some cases have EMemFailNextAllocations refuse memory and
 * expect the array to stay as it was and to work again afterwards. The death cases match the text
 * of the asserts that stop the program.
 */
#include "include/EArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct REC {
    int iCode;
    double dPrice;
    char szName[12];
};

// Shows the capacity and growth step that the interface keeps to itself.
template <class T>
class ProbeArray : public EArray<T> {
public:
    using EArray<T>::EArray;
    int Max() const { return this->m_iMax; }
    int GrowBy() const { return this->m_iGrowBy; }
};

// Adds 0, 10, 20 and so on, checking that Add returns the index of the new element. A failed
// ASSERT_EQ returns from this helper alone, so the calling test carries on.
void Fill(ProbeArray<int>& a, int iCount)
{
    for (int i = 0; i < iCount; i++)
        ASSERT_EQ(a.Add(i * 10), i);
}

std::vector<int> Contents(const EArray<int>& a)
{
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
}

} // namespace

TEST(EArrayTest, GrowthDoublesTheStep)
{
    ProbeArray<int> a(20);
    EXPECT_EQ(a.Max(), 20);
    EXPECT_EQ(a.GrowBy(), 20);
    Fill(a, 20);
    EXPECT_EQ(a.Max(), 20);
    // The 21st element meets a full array: 20 + 20 gives 40, and the step becomes 40 for the next
    // growth.
    a.Add(200);
    EXPECT_EQ(a.Max(), 40);
    EXPECT_EQ(a.GrowBy(), 40);
    for (int i = 21; i < 41; i++)
        a.Add(i * 10);
    EXPECT_EQ(a.Max(), 80);
    EXPECT_EQ(a.GrowBy(), 80);
    ASSERT_EQ(a.GetSize(), 41);
    for (int i = 0; i < 41; i++)
        EXPECT_EQ(a.GetAt(i), i * 10);
}

TEST(EArrayTest, RecordsSurviveGrowthAndUnusedSlotsReadZero)
{
    ProbeArray<REC> a(2);
    for (int i = 0; i < 5; i++) {
        REC r { i, i + 0.5, "" };
        std::snprintf(r.szName, sizeof r.szName, "IF%04d", i);
        a.Add(r);
    }
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a.Max(), 8);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(a.GetAt(i).iCode, i);
        EXPECT_EQ(a.GetAt(i).dPrice, i + 0.5);
        EXPECT_STREQ(a.GetAt(i).szName, ("IF000" + std::to_string(i)).c_str());
    }
    // GetAt stops the program beyond the used count, so the spare slots 5 to 7 are read through
    // the raw pointer.
    for (int i = 5; i < a.Max(); i++)
        EXPECT_EQ(a.GetData()[i].iCode, 0);
}

TEST(EArrayTest, AddingAnElementOfTheArrayItselfWhileGrowing)
{
    // The capacity is 1 and then 2, so both self-adds meet a full array, where a reference into
    // the old storage must not be read after that storage is gone.
    ProbeArray<int> a(1);
    a.Add(7);
    a.Add(a.GetAt(0));
    a.Add(a.GetAt(1));
    EXPECT_EQ(Contents(a), (std::vector<int> { 7, 7, 7 }));
}

TEST(EArrayTest, SetSizeGrowsByTheStepWithoutChangingIt)
{
    ProbeArray<int> a(20);
    Fill(a, 3);
    ASSERT_TRUE(a.SetSize(50));
    EXPECT_EQ(a.GetSize(), 50);
    // The requested 50 plus one step of 20.
    EXPECT_EQ(a.Max(), 70);
    EXPECT_EQ(a.GrowBy(), 20);
    EXPECT_EQ(a.GetAt(2), 20);
    EXPECT_EQ(a.GetAt(49), 0);
    ASSERT_TRUE(a.SetSize(1));
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a.Max(), 70);
    EXPECT_EQ(a.Add(5), 1);
}

TEST(EArrayTest, RemoveAt)
{
    // A count running past the end is cut to what is left; an index at or past the end removes
    // nothing.
    struct {
        int iIndex;
        int iCount;
        std::vector<int> expected;
    } cases[] = {
        { 0, 1, { 10, 20, 30, 40 } },
        { 1, 2, { 0, 30, 40 } },
        { 3, 1, { 0, 10, 20, 40 } },
        { 4, 1, { 0, 10, 20, 30 } },
        { 2, 0, { 0, 10, 20, 30, 40 } },
        { 2, 3, { 0, 10 } },
        { 2, 100, { 0, 10 } },
        { 5, 1, { 0, 10, 20, 30, 40 } },
        { 9, 3, { 0, 10, 20, 30, 40 } },
        { 0, 5, {} },
    };
    for (const auto& c : cases) {
        ProbeArray<int> a(4);
        Fill(a, 5);
        a.RemoveAt(c.iIndex, c.iCount);
        EXPECT_EQ(Contents(a), c.expected) << "RemoveAt(" << c.iIndex << ", " << c.iCount << ")";
    }
}

TEST(EArrayTest, RemoveAllKeepsTheStorage)
{
    ProbeArray<int> a(4);
    Fill(a, 6);
    int* pData = a.GetData();
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetData(), pData);
    EXPECT_EQ(a.Add(3), 0);
}

TEST(EArrayTest, FailedGrowthLeavesTheArrayAsItWas)
{
    ProbeArray<int> a(2);
    Fill(a, 2);
    int* pData = a.GetData();

    EMemFailNextAllocations(1);
    EXPECT_EQ(a.Add(99), -1);
    EMemFailNextAllocations(1);
    EXPECT_FALSE(a.SetSize(10));
    EMemFailNextAllocations(0);

    EXPECT_EQ(a.GetData(), pData);
    EXPECT_EQ(a.Max(), 2);
    EXPECT_EQ(a.GrowBy(), 2);
    EXPECT_EQ(Contents(a), (std::vector<int> { 0, 10 }));
    // The retry takes the capacity from 2 to 4, which shows that the refused attempts left the
    // step at 2.
    EXPECT_EQ(a.Add(99), 2);
    EXPECT_EQ(a.Max(), 4);
}

TEST(EArrayTest, FailedFirstAllocationLeavesNoStorageUntilTheFirstAdd)
{
    EMemFailNextAllocations(1);
    ProbeArray<int> a(3);
    EMemFailNextAllocations(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.Max(), 0);
    EXPECT_EQ(a.Add(1), 0);
    // The first storage takes the step as it stands, without doubling it.
    EXPECT_EQ(a.Max(), 3);
    EXPECT_EQ(a.GrowBy(), 3);
}

TEST(EArrayDeathTest, ProgramFaults)
{
    EXPECT_DEATH(EArray<int> a(0), "iGrowBy >= 1, file include/EArray");
    EXPECT_DEATH(
        {
            EArray<int> a(4);
            a.Add(1);
            a.GetAt(1);
        },
        "iIndex >= 0 && iIndex < m_iUsed, file include/EArray");
}
