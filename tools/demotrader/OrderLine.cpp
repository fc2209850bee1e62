/*
 * Checks an order argument and turns it into a TRADER_ORDER. ParseOrderLine splits the line at the
 * bars, then tests the fields; the first that fails ends the parse with its reason through Refuse.
 * Values gather in a local order that is copied out at the end, so a refused line leaves the
 * caller's order untouched.
 */
#include "tools/demotrader/OrderLine.h"

#include "platform/core/GbkCodec.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Nine digits at most keep the value at 999999999, which a 32-bit long holds, so strtol cannot
// overflow; 0 and leading zeros pass.
bool IsWhole(const std::string& s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A positive price: digits, at most one point.
bool IsPrice(const std::string& s)
{
    if (s.empty() || s.size() > 20)
        return false;
    int nPoints = 0;
    for (char c : s) {
        if (c == '.')
            nPoints++;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // strtod would read "1.2.3" as 1.2, so extra points are refused first; ".5" passes, "0.00"
    // fails the test below.
    if (nPoints > 1 || s == ".")
        return false;
    return std::strtod(s.c_str(), nullptr) > 0;
}

bool Refuse(std::string* pWhy, const char* szWhy)
{
    *pWhy = szWhy;
    return false;
}

} // namespace

bool ParseOrderLine(const std::string& sLine, TRADER_ORDER* pOrder, std::string* pWhy)
{
    if (sLine.size() < 2 || sLine.front() != '|' || sLine.back() != '|')
        return Refuse(pWhy, "委托须以“|”开头和结尾");
    std::vector<std::string> fields;
    size_t i = 1;
    // The closing bar checked above makes each find succeed. "|a||b|" gives "a", "" and "b": empty
    // fields count too.
    while (i < sLine.size()) {
        size_t j = sLine.find('|', i);
        fields.push_back(sLine.substr(i, j - i));
        i = j + 1;
    }
    if (fields.size() != 13)
        return Refuse(pWhy, "委托的字段数不是13");
    TRADER_ORDER order;
    order.sId = fields[0];
    order.sSource = GbkToUtf8(fields[1]);
    order.sCode = fields[2];
    if (!IsWhole(order.sId))
        return Refuse(pWhy, "委托编号无效");
    if (order.sCode.empty() || order.sCode.size() > 63)
        return Refuse(pWhy, "没有合约代码");
    for (char c : order.sCode) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return Refuse(pWhy, "合约代码无效");
    }
    if (!fields[3].empty())
        return Refuse(pWhy, "第4个字段应为空");
    if (fields[4] != "0" && fields[4] != "1")
        return Refuse(pWhy, "买卖方向无效");
    order.iDirection = fields[4][0] - '0';
    if (fields[5] != "0" && fields[5] != "1" && fields[5] != "2")
        return Refuse(pWhy, "开平方向无效");
    order.iOffset = fields[5][0] - '0';
    if (fields[6] != "0")
        return Refuse(pWhy, "第7个字段应为0");
    if (!IsPrice(fields[7]))
        return Refuse(pWhy, "没有有效的委托价格");
    order.sPrice = fields[7];
    // IsWhole comes first, so strtol sees digits without a sign and the lots lie between 1 and
    // 999999999.
    if (!IsWhole(fields[8]) || std::strtol(fields[8].c_str(), nullptr, 10) < 1)
        return Refuse(pWhy, "委托手数无效");
    order.lLots = std::strtol(fields[8].c_str(), nullptr, 10);
    if (fields[9] != "0" && fields[9] != "1")
        return Refuse(pWhy, "确认标志无效");
    order.bNoConfirm = fields[9] == "1";
    order.sWindow = fields[10];
    order.sSetMessage = fields[11];
    order.sClearMessage = fields[12];
    *pOrder = order;
    return true;
}
