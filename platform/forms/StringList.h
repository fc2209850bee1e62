// String lists of the form library: the items of lists and combo boxes, the lines of memos,
// the tabs of tab controls. Strings are GBK; each carries an object pointer the program may
// use (a code, a record). Comparisons ignore the case of ASCII letters.
#pragma once

#include "platform/forms/Classes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, std::string_view S);
    virtual void* GetObject(int) const { return nullptr; }
    virtual void PutObject(int, void*) {}
    virtual void Insert(int Index, std::string_view S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    // Index of the new string (a sorted list puts it in its place).
    virtual int Add(std::string_view S);
    int AddObject(std::string_view S, void* AObject);
    void InsertObject(int Index, std::string_view S, void* AObject);
    void Exchange(int Index1, int Index2);
    int IndexOf(std::string_view S) const;
    int IndexOfObject(const void* AObject) const;
    void Assign(const TStrings& Source);
    // The lines joined with CR LF; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view Value);
    // GBK text files; false when the file cannot be read or written.
    bool LoadFromFile(const char* FileName);
    bool SaveToFile(const char* FileName) const;
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(m_aItems.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, std::string_view S) override;
    void* GetObject(int Index) const override;
    void PutObject(int Index, void* AObject) override;
    void Insert(int Index, std::string_view S) override;
    void Delete(int Index) override;
    void Clear() override;
    int Add(std::string_view S) override;

    bool Sorted() const { return m_bSorted; }
    void SetSorted(bool Value);

    TNotifyEvent OnChange;

private:
    void Changed();
    bool Valid(int Index) const { return Index >= 0 && Index < Count(); }

    std::vector<std::pair<std::string, void*>> m_aItems;
    bool m_bSorted = false;
};
