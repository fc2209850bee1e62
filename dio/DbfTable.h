// A dBase (DBF) table read whole into memory, with field lookups on a current record.
// Used for the broker list "..\cfg\Brokerlist.dbf" (fields IDS and BROKERNAME).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDbfField {
    char m_szName[12]; // NUL-terminated
    char m_cType;
    uint32_t m_uOffset; // within the record, after the deletion flag byte
    uint8_t m_uLength;
    uint8_t m_uDecimals;
};

class TDbfTable {
public:
    explicit TDbfTable(const char* szPath);
    ~TDbfTable();
    TDbfTable(const TDbfTable&) = delete;
    TDbfTable& operator=(const TDbfTable&) = delete;

    // Reads the table; true when it is loaded (also when it was already). False for a file
    // that cannot be read or whose header or field descriptors do not fit it. The file is
    // read only; with bKeepOpen it stays open until the table goes.
    bool Open(bool bKeepOpen);
    // Field index by name without regard to case, or -1.
    int FindField(const char* szName) const;
    // Makes the record current; false when not loaded or out of range.
    bool GoTo(int iRecord);
    // The field's text in the current record exactly as stored (blanks included), in the
    // table's field buffer; null for an unknown field.
    const char* GetField(const char* szName);
    // The record before the first whose field, read as a decimal integer, exceeds iValue
    // (that record is then current); -1 when the first already does, when none does (the
    // current record is then restored) or when the field is unknown.
    int FindFloor(const char* szName, long iValue);

private:
    std::string m_sPath;
    int m_hFile = -1;
    int m_iCurrent = 0;
    std::vector<unsigned char> m_abRecords;
    std::vector<char> m_acCurrent; // record length + 256
    std::vector<char> m_acField;   // record length + 256
    bool m_bLoaded = false;
    std::vector<TDbfField> m_aFields;
    int m_iRecordLength = 0;
    int m_iRecordCount = 0;
};
