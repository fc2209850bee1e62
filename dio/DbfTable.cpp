/*
 * Loads a DBF file into one block of fixed-length records and serves fields as text. Open checks
 * the header and descriptors against the file before it fills any member, so a failed load leaves
 * the table empty. GoTo then copies one record into the current-record buffer, and GetField cuts a
 * field out of that copy into a second buffer. FindFloor drives both to search a column, so it
 * moves the current record too.
 */
#include "dio/DbfTable.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const int kHeaderSize = 32;     // fixed part of the header
const int kDescriptorSize = 32; // one field descriptor

uint32_t GetU32(const unsigned char* p)
{
    // Little-endian. The top byte is widened to unsigned first, because shifting it as an int
    // could run into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

uint16_t GetU16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

TDbfTable::TDbfTable(const char* szPath)
    : m_sPath(szPath ? szPath : "")
{
}

TDbfTable::~TDbfTable()
{
    if (m_hFile >= 0)
        PlatClose(m_hFile);
}

bool TDbfTable::Open(bool bKeepOpen)
{
    m_iCurrent = 0;
    if (m_bLoaded)
        return true;
    if (m_hFile < 0)
        m_hFile = PlatOpen(m_sPath.c_str(), PF_READ);
    if (m_hFile < 0)
        return false;

    bool bOk = false;
    int64_t iFileSize = PlatLength(m_hFile);
    unsigned char header[kHeaderSize];
    if (iFileSize >= kHeaderSize && PlatSeek(m_hFile, 0, PF_SEEK_SET) == 0
        && PlatRead(m_hFile, header, sizeof header) == kHeaderSize) {
        uint32_t uDeclared = GetU32(header + 4);
        int iHeaderLength = GetU16(header + 8);
        int iRecordLength = GetU16(header + 10);
        // The header holds the fixed part, the descriptors and a terminator byte.
        if (iHeaderLength > kHeaderSize && iHeaderLength <= iFileSize && iRecordLength > 0) {
            // A header length of 97 gives (97 - 32 - 1) / 32 = 2 fields.
            int nFields = (iHeaderLength - kHeaderSize - 1) / kDescriptorSize;
            std::vector<unsigned char> descriptors(static_cast<size_t>(nFields) * kDescriptorSize);
            bool bFieldsFit = PlatRead(m_hFile, descriptors.data(), descriptors.size()) == int64_t(descriptors.size());
            std::vector<TDbfField> fields(static_cast<size_t>(nFields));
            // Offsets are summed from the lengths: fields of 6 and 20 bytes lie at 1 and 7 and end
            // at 27, so the record length must be at least 27.
            uint32_t uOffset = 1; // after the deletion flag
            for (int i = 0; bFieldsFit && i < nFields; i++) {
                const unsigned char* d = descriptors.data() + size_t(i) * kDescriptorSize;
                TDbfField& f = fields[size_t(i)];
                std::memcpy(f.m_szName, d, 11);
                f.m_szName[11] = '\0';
                f.m_cType = char(d[11]);
                f.m_uLength = d[16];
                f.m_uDecimals = d[17];
                f.m_uOffset = uOffset;
                uOffset += f.m_uLength;
                // Every field lies inside the record.
                bFieldsFit = uOffset <= uint32_t(iRecordLength);
            }
            if (bFieldsFit) {
                // The smaller of what the file has room for and what the header declares: 1000
                // bytes with a header of 97 and records of 27 hold 33, even if 40 are declared.
                int64_t iCount = (iFileSize - iHeaderLength) / iRecordLength;
                if (iCount > int64_t(uDeclared))
                    iCount = uDeclared;
                if (iCount > INT_MAX / 2)
                    iCount = INT_MAX / 2;
                m_abRecords.assign(size_t(iCount) * size_t(iRecordLength), 0);
                int64_t iRead = 0;
                if (PlatSeek(m_hFile, iHeaderLength, PF_SEEK_SET) == iHeaderLength)
                    iRead = PlatRead(m_hFile, m_abRecords.data(), m_abRecords.size());
                // A read that stops early keeps the whole records it delivered.
                m_iRecordCount = iRead > 0 ? int(iRead / iRecordLength) : 0;
                m_abRecords.resize(size_t(m_iRecordCount) * size_t(iRecordLength));
                m_iRecordLength = iRecordLength;
                m_aFields = std::move(fields);
                m_acCurrent.assign(size_t(iRecordLength) + 256, 0);
                m_acField.assign(size_t(iRecordLength) + 256, 0);
                bOk = true;
            }
        }
    }
    // A failed load closes the file even with bKeepOpen, so that a later Open starts afresh.
    if (!bOk || !bKeepOpen) {
        PlatClose(m_hFile);
        m_hFile = -1;
    }
    if (!bOk)
        return false;
    // Set before GoTo, which refuses a table not loaded. With no records GoTo fails and the
    // current record stays all zeros, so known fields read as empty text.
    m_bLoaded = true;
    GoTo(0);
    return true;
}

int TDbfTable::FindField(const char* szName) const
{
    for (size_t i = 0; i < m_aFields.size(); i++)
        if (GbkStrICmp(m_aFields[i].m_szName, szName) == 0)
            return int(i);
    return -1;
}

bool TDbfTable::GoTo(int iRecord)
{
    if (!m_bLoaded || iRecord < 0 || iRecord >= m_iRecordCount)
        return false;
    // The copy includes the flag byte at offset 0, which the field offsets already allow for.
    std::memcpy(m_acCurrent.data(), m_abRecords.data() + size_t(iRecord) * size_t(m_iRecordLength), size_t(m_iRecordLength));
    m_iCurrent = iRecord;
    return true;
}

const char* TDbfTable::GetField(const char* szName)
{
    int i = FindField(szName);
    if (i < 0)
        return nullptr;
    const TDbfField& f = m_aFields[size_t(i)];
    // Each call overwrites the same buffer, so a caller must copy the text before asking for
    // another field.
    std::memcpy(m_acField.data(), m_acCurrent.data() + f.m_uOffset, f.m_uLength);
    m_acField[f.m_uLength] = '\0';
    return m_acField.data();
}

int TDbfTable::FindFloor(const char* szName, long iValue)
{
    if (FindField(szName) < 0)
        return -1;
    int iRemembered = m_iCurrent;
    for (int i = 0; i < m_iRecordCount; i++) {
        GoTo(i);
        // Stops at the first larger value, so the column should ascend. With 10, 20, 30 and iValue
        // 25 it stops on record 2 and returns 1, leaving record 2 current. A blank field counts as
        // 0.
        if (std::strtol(GetField(szName), nullptr, 10) > iValue)
            return i - 1;
    }
    GoTo(iRemembered);
    return -1;
}
