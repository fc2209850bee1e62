/*
 * Lists the orders of the trader log in a table and lets the user confirm or cancel those that
 * wait. A timer drives Reload, which rebuilds the table and, row for row beside it, m_aiRowOrders
 * and m_abWaiting. Answer does not change the table itself: it appends a line to the log and
 * reloads, so the log remains the one record of what was decided. RunOrderWindow allows one window
 * per folder through a lock file, whose modification time also carries the request to come to the
 * front.
 */
#include "tools/demotrader/OrderWindow.h"

#include "tools/demotrader/WindowLock.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log's field of each column after the time.
const char* const s_aszFields[COrderWindow::COLUMN_COUNT] = {"", "结果", "代码", "买卖", "开平", "价格", "手数", "方式"};
// Must keep the column order of s_aszFields, since one index serves both; Answer also relies on
// column 2 being the code.
const char* const s_aszTitles[COrderWindow::COLUMN_COUNT] = {"时间", "结果", "合约", "买卖", "开平", "价格", "手数", "方式"};

// How often the log is looked at.
constexpr int POLL_MS = 500;

QString Text(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

COrderWindow::COrderWindow(const std::string& sFolder, QWidget* pParent)
    : QWidget(pParent)
    , m_sFolder(sFolder)
    , m_pTable(new QTableWidget(0, COLUMN_COUNT, this))
    , m_pSummary(new QLabel(this))
    , m_pConfirm(new QPushButton(Text("确认委托"), this))
    , m_pCancel(new QPushButton(Text("取消委托"), this))
    , m_pTimer(new QTimer(this))
{
    setWindowTitle(Text("演示交易 — 收到的委托"));
    QStringList titles;
    for (const char* szTitle : s_aszTitles)
        titles << Text(szTitle);
    m_pTable->setHorizontalHeaderLabels(titles);
    // The cells mirror the log, so an edit would be lost at the next rebuild, and Answer reads the
    // code back from its cell.
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->verticalHeader()->setVisible(false);
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pConfirm);
    pButtons->addWidget(m_pCancel);
    pButtons->addStretch();
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTable);
    pLayout->addLayout(pButtons);
    pLayout->addWidget(m_pSummary);
    resize(720, 360);
    QObject::connect(m_pTable, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    QObject::connect(m_pConfirm, &QPushButton::clicked, this, [this] { Answer(true); });
    QObject::connect(m_pCancel, &QPushButton::clicked, this, [this] { Answer(false); });
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { Reload(); });
    m_pTimer->start(POLL_MS);
    // Fills the table without waiting for the first tick and sets m_bRead, so that orders arriving
    // later bring the window up.
    Reload(true);
}

void COrderWindow::Reload(bool bForce)
{
    const QString sPath = Text(m_sFolder + "/" + TRADER_LOG_NAME);
    const QFileInfo info(sPath);
    // A missing file gets -1, which keeps it apart from an empty one of size 0.
    const qint64 iSize = info.exists() ? info.size() : -1;
    const QDateTime tModified = info.exists() ? info.lastModified() : QDateTime();
    if (!bForce && iSize == m_iSize && tModified == m_tModified)
        return;
    // Remembered from before the read: a line appended meanwhile makes the next tick see a
    // difference and read again.
    m_iSize = iSize;
    m_tModified = tModified;
    const bool bReadBefore = m_bRead;
    m_bRead = true;

    const int iCurrent = m_pTable->currentRow();
    // The selection is kept by the order's iOffset, as row numbers shift when an order is added on
    // top.
    const int64_t iSelected = iCurrent >= 0 && size_t(iCurrent) < m_aiRowOrders.size() ? m_aiRowOrders[size_t(iCurrent)] : -1;
    // Emptied before the table changes: a selection signal during the rebuild reaches WaitingRow,
    // which returns -1 for a row without an entry.
    m_aiRowOrders.clear();
    m_abWaiting.clear();
    if (!ReadTraderLog(m_sFolder, &m_rows)) {
        m_rows.clear();
        m_iNewest = -1;
        m_pTable->setRowCount(0);
        m_pSummary->setText(Text("还没有收到委托（") + sPath + Text("）。委托一到即列在这里。"));
        UpdateButtons();
        return;
    }
    // The trader's answers by order; an order is answered once.
    std::map<int64_t, std::string> answers;
    std::vector<const TRADER_LOG_ROW*> orders;
    for (const TRADER_LOG_ROW& row : m_rows) {
        // Answers get no row of their own. emplace keeps the first answer to an order and ignores
        // later ones. The pointers in orders hold as long as m_rows is not changed.
        const int64_t iOrder = row.AnsweredOrder();
        if (iOrder >= 0)
            answers.emplace(iOrder, row.Field("结果"));
        else
            orders.push_back(&row);
    }

    m_pTable->setRowCount(int(orders.size()));
    int nAccepted = 0, nRefused = 0, nCancelled = 0, nWaiting = 0, iSelectedRow = -1;
    for (size_t i = 0; i < orders.size(); i++) {
        // Of three orders, row 0 shows orders[2] and row 2 shows orders[0].
        const TRADER_LOG_ROW& row = *orders[orders.size() - 1 - i]; // newest first
        const bool bAccepted = row.Accepted();
        std::string sResult = row.Field("结果");
        bool bWaiting = false;
        if (row.AsksConfirmation()) {
            const auto it = answers.find(row.iOffset);
            bWaiting = it == answers.end();
            sResult = bWaiting ? TRADER_WAITING : it->second;
        }
        // Each order counts once: taken, refused, cancelled by the trader or waiting for them.
        const bool bCancelled = bAccepted && sResult == TRADER_CANCELLED;
        nAccepted += bAccepted && !bWaiting && !bCancelled;
        nRefused += !bAccepted;
        nCancelled += bCancelled;
        nWaiting += bWaiting;
        m_aiRowOrders.push_back(row.iOffset);
        m_abWaiting.push_back(bWaiting);
        if (row.iOffset == iSelected)
            iSelectedRow = int(i);
        for (int c = 0; c < COLUMN_COUNT; c++) {
            auto* pItem = new QTableWidgetItem(Text(c == 0 ? row.sTime : c == 1 ? sResult : row.Field(s_aszFields[c])));
            if (!bAccepted)
                pItem->setForeground(QBrush(QColor(176, 0, 0)));
            else if (sResult == TRADER_CANCELLED)
                pItem->setForeground(QBrush(QColor(128, 128, 128)));
            if (bWaiting) {
                pItem->setBackground(QBrush(QColor(255, 236, 160)));
                QFont font = pItem->font();
                font.setBold(true);
                pItem->setFont(font);
            }
            m_pTable->setItem(int(i), c, pItem);
        }
        // A refused line keeps what the program was handed.
        const std::string sRaw = row.Field("原文");
        if (!bAccepted && !sRaw.empty())
            m_pTable->item(int(i), 1)->setToolTip(Text(sRaw));
    }
    m_pTable->resizeColumnsToContents();

    // A new order comes on top, selected, and brings the window up.
    const int64_t iNewest = orders.empty() ? -1 : orders.back()->iOffset;
    // With m_iNewest at 120, a last order at 310 is new. An answer appended after it leaves the
    // last order at 310, so the selection stays where it was.
    const bool bNewOrder = iNewest >= 0 && iNewest != m_iNewest;
    m_iNewest = iNewest;
    if (bNewOrder)
        iSelectedRow = 0;
    if (iSelectedRow >= 0)
        m_pTable->setCurrentCell(iSelectedRow, 0);
    else
        m_pTable->clearSelection();
    if (bNewOrder) {
        m_pTable->scrollToTop();
        // Orders found by the first read are no news, and the window's creator shows it anyway.
        if (bReadBefore)
            BringUp();
    }
    // Called outright because reselecting the same row sends no signal, though its order may have
    // been answered since.
    UpdateButtons();

    std::string sSummary = "共 " + std::to_string(orders.size()) + " 笔委托：已接受 " + std::to_string(nAccepted) + " 笔，拒绝 "
        + std::to_string(nRefused) + " 笔";
    if (nCancelled > 0)
        sSummary += "，已取消 " + std::to_string(nCancelled) + " 笔";
    if (nWaiting > 0)
        sSummary += "；" + std::to_string(nWaiting) + " 笔待确认";
    m_pSummary->setText(Text(sSummary + "（") + sPath + Text("）。新的委托一到即列在最上面。"));
}

void COrderWindow::BringUp()
{
    // Clears just the minimized bit, so a maximized window stays maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    // The offscreen platform stacks nothing and warns at every raise.
    static const bool s_bStacking = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (s_bStacking)
        raise();
    activateWindow();
}

// The row an answer would apply to, or -1. The selection is tested as well because clearSelection
// leaves the current cell in place.
int COrderWindow::WaitingRow() const
{
    const int iRow = m_pTable->currentRow();
    if (iRow < 0 || size_t(iRow) >= m_abWaiting.size() || !m_abWaiting[size_t(iRow)] || m_pTable->selectedItems().isEmpty())
        return -1;
    return iRow;
}

// Looks the row up again instead of relying on the buttons' state; returns false when no waiting
// order is selected or the log cannot be written. In the latter case the order goes on waiting.
bool COrderWindow::Answer(bool bConfirm)
{
    const int iRow = WaitingRow();
    if (iRow < 0)
        return false;
    const std::string sFields = "委托=" + std::to_string(m_aiRowOrders[size_t(iRow)]) + "\t结果="
        + (bConfirm ? TRADER_CONFIRMED : TRADER_CANCELLED) + "\t代码=" + m_pTable->item(iRow, 2)->text().toStdString();
    if (!AppendTraderLog(m_sFolder, MarketTimeNow(m_rows), sFields)) {
        m_pSummary->setText(Text("无法写入委托日志（") + Text(m_sFolder + "/" + TRADER_LOG_NAME) + Text("），未能")
                            + Text(bConfirm ? "确认" : "取消") + Text("委托。"));
        return false;
    }
    // Forced, so the answer shows at once and both buttons follow the new state.
    Reload(true);
    return true;
}

void COrderWindow::UpdateButtons()
{
    const bool bWaiting = WaitingRow() >= 0;
    m_pConfirm->setEnabled(bWaiting);
    m_pCancel->setEnabled(bWaiting);
}

// Returns 2 without a display, 1 when the lock fails and no other window could be asked, 0 when
// another window was asked to come up, else the event loop's result.
int RunOrderWindow(const std::string& sFolder, int argc, char** argv)
{
    // Tested before QApplication is built, as Qt ends the process when it cannot open its display.
    if (!HasDisplay()) {
        std::fprintf(stderr, "telvaro-demotrader: no display to show the orders on\n");
        return 2;
    }
    const std::string sLock = sFolder + "/" + TRADER_LOCK_NAME;
    const int fdLock = LockOrderWindow(sFolder);
    if (fdLock < 0) {
        // Another window lists the folder's orders: touching the lock asks it to come up.
        if (OrderWindowProcess(sFolder) != 0 && utimensat(AT_FDCWD, sLock.c_str(), nullptr, 0) == 0)
            return 0;
        // Reached when no process is found for the folder's window, or when touching its lock file
        // failed.
        std::fprintf(stderr, "telvaro-demotrader: cannot lock %s\n", sLock.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    COrderWindow window(sFolder);
    window.show();
    struct stat st {};
    // The starting point for the comparison below: touches up to here need no answer, as the
    // window has just been shown.
    timespec tTouched = fstat(fdLock, &st) == 0 ? st.st_mtim : timespec {};
    QTimer asks;
    QObject::connect(&asks, &QTimer::timeout, &window, [&] {
        struct stat now {};
        // Nanoseconds are compared too, so two requests within the same second are told apart
        // where the file system records them.
        if (fstat(fdLock, &now) == 0 && (now.st_mtim.tv_sec != tTouched.tv_sec || now.st_mtim.tv_nsec != tTouched.tv_nsec)) {
            tTouched = now.st_mtim;
            window.BringUp();
        }
    });
    asks.start(POLL_MS);
    const int iResult = app.exec();
    // Kept open until the loop has ended, because the timer reads the lock file's time through
    // this descriptor.
    close(fdLock);
    return iResult;
}
