/*
 * Builds the list operations on a few virtual primitives, then supplies those primitives with a
 * vector of string and object pairs that can keep itself sorted. The base routines reach the items
 * through calls such as Count, Get, Insert and PutObject, so a subclass that provides these gets
 * searching, copying, text conversion and file loading with them. Insertions, deletions and text
 * changes in the vector list end in Changed, so a bulk call such as SetText notifies once for each
 * step, not once at the end.
 */
#include "platform/forms/StringList.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <algorithm>

void TStrings::Put(int Index, std::string_view S)
{
    if (Index < 0 || Index >= Count())
        return;
    // Fetched before the delete, which drops the object together with the string.
    void* pObject = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, pObject);
}

int TStrings::Add(std::string_view S)
{
    const int i = Count();
    Insert(i, S);
    return i;
}

int TStrings::AddObject(std::string_view S, void* AObject)
{
    // The object goes to the index Add returns, since a sorted list may have put the string
    // somewhere other than at the end.
    const int i = Add(S);
    PutObject(i, AObject);
    return i;
}

void TStrings::InsertObject(int Index, std::string_view S, void* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::Exchange(int Index1, int Index2)
{
    if (Index1 == Index2 || Index1 < 0 || Index2 < 0 || Index1 >= Count() || Index2 >= Count())
        return;
    // Both halves of the first item are saved, because the next two calls overwrite them.
    const std::string s1 = Get(Index1);
    void* p1 = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s1);
    PutObject(Index2, p1);
}

int TStrings::IndexOf(std::string_view S) const
{
    for (int i = 0; i < Count(); i++)
        if (GbkCompareNoCase(Get(i), S) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(const void* AObject) const
{
    for (int i = 0; i < Count(); i++)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

void TStrings::Assign(const TStrings& Source)
{
    // Clearing first would empty the source when a list is assigned to itself.
    if (&Source == this)
        return;
    Clear();
    for (int i = 0; i < Source.Count(); i++)
        AddObject(Source.Get(i), Source.GetObject(i));
}

std::string TStrings::Text() const
{
    // The last line gets its CR LF too, so "a" and "b" give "a\r\nb\r\n", which SetText splits
    // into the same two lines.
    std::string s;
    for (int i = 0; i < Count(); i++) {
        s += Get(i);
        s += "\r\n";
    }
    return s;
}

void TStrings::SetText(std::string_view Value)
{
    Clear();
    size_t i = 0;
    while (i < Value.size()) {
        size_t j = i;
        while (j < Value.size() && Value[j] != '\r' && Value[j] != '\n')
            j++;
        Add(Value.substr(i, j - i));
        // CR followed by LF counts as one break, so "a\r\n\r\nb" gives "a", an empty line and "b".
        // A break at the very end adds no empty line.
        if (j < Value.size() && Value[j] == '\r')
            j++;
        if (j < Value.size() && Value[j] == '\n')
            j++;
        i = j;
    }
}

bool TStrings::LoadFromFile(const char* FileName)
{
    std::string sBytes;
    // The list is cleared only after the file was read, so a failed load leaves it as it was.
    if (!ReadWholeFile(FileName, &sBytes))
        return false;
    SetText(sBytes);
    return true;
}

bool TStrings::SaveToFile(const char* FileName) const
{
    const std::string sText = Text();
    return WriteFileReplacing(FileName, sText.data(), sText.size());
}

std::string TStringList::Get(int Index) const
{
    return Valid(Index) ? m_aItems[static_cast<size_t>(Index)].first : std::string();
}

void TStringList::Put(int Index, std::string_view S)
{
    if (!Valid(Index))
        return;
    if (m_bSorted) {
        TStrings::Put(Index, S);
        return;
    }
    m_aItems[static_cast<size_t>(Index)].first.assign(S);
    Changed();
}

void* TStringList::GetObject(int Index) const
{
    return Valid(Index) ? m_aItems[static_cast<size_t>(Index)].second : nullptr;
}

void TStringList::PutObject(int Index, void* AObject)
{
    if (Valid(Index))
        m_aItems[static_cast<size_t>(Index)].second = AObject;
}

void TStringList::Insert(int Index, std::string_view S)
{
    // An index out of range is moved to the nearest end: with three items, 10 appends and -1
    // inserts at the front.
    Index = std::clamp(Index, 0, Count());
    m_aItems.insert(m_aItems.begin() + Index, {std::string(S), nullptr});
    Changed();
}

void TStringList::Delete(int Index)
{
    if (!Valid(Index))
        return;
    m_aItems.erase(m_aItems.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    if (m_aItems.empty())
        return;
    m_aItems.clear();
    Changed();
}

int TStringList::Add(std::string_view S)
{
    if (!m_bSorted)
        return TStrings::Add(S);
    // The upper bound puts a string after those that compare equal: "b" added to "A", "B", "C"
    // lands at index 2.
    auto it = std::upper_bound(m_aItems.begin(), m_aItems.end(), S,
                               [](std::string_view s, const auto& item) { return GbkCompareNoCase(s, item.first) < 0; });
    const int i = static_cast<int>(it - m_aItems.begin());
    m_aItems.insert(it, {std::string(S), nullptr});
    Changed();
    return i;
}

void TStringList::SetSorted(bool Value)
{
    m_bSorted = Value;
    if (!Value)
        return;
    // Objects move with their strings, and strings that differ only in case keep their order.
    std::stable_sort(m_aItems.begin(), m_aItems.end(),
                     [](const auto& a, const auto& b) { return GbkCompareNoCase(a.first, b.first) < 0; });
    Changed();
}

void TStringList::Changed()
{
    if (OnChange)
        OnChange(this);
}
