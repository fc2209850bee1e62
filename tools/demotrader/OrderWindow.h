// The demo trading program's window: the orders of its log with their results, newest first,
// listed again as soon as the log grows; an order that comes brings the window up with the
// order on top. An order that asked for confirmation waits there for the trader to confirm
// or cancel it. The program opens it when started without an order, and starts it when an
// order arrives and no window of its folder runs.
#pragma once

#include "tools/demotrader/TraderLog.h"

#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class COrderWindow : public QWidget {
public:
    // The columns, in order: the time, the result, then the order's fields.
    static constexpr int COLUMN_COUNT = 8;

    explicit COrderWindow(const std::string& sFolder, QWidget* pParent = nullptr);

    // Reads the log in the folder again when it changed since it was last read, or always
    // with bForce.
    void Reload(bool bForce = false);
    // Shows the window in front of the others, restored from an icon, and activates it.
    void BringUp();
    // The trader's answer to the selected order, when it waits for one: written to the log.
    // False when no waiting order is selected or the log cannot be written.
    bool Answer(bool bConfirm);

    QTableWidget* Table() const { return m_pTable; }
    QLabel* Summary() const { return m_pSummary; }
    QPushButton* ConfirmButton() const { return m_pConfirm; }
    QPushButton* CancelButton() const { return m_pCancel; }

private:
    // The selected row when its order waits for the trader; -1 otherwise.
    int WaitingRow() const;
    void UpdateButtons();

    std::string m_sFolder;
    QTableWidget* m_pTable;
    QLabel* m_pSummary;
    QPushButton* m_pConfirm;
    QPushButton* m_pCancel;
    QTimer* m_pTimer;
    qint64 m_iSize = -1;
    QDateTime m_tModified;
    bool m_bRead = false; // the log was looked at once
    std::vector<TRADER_LOG_ROW> m_rows; // the log as last read
    std::vector<int64_t> m_aiRowOrders; // the order of each row of the list, by its position in the log
    std::vector<bool> m_abWaiting; // whether the row's order waits for the trader
    int64_t m_iNewest = -1; // the newest order listed
};

// The program's window until it is closed, one per folder: a start while another holds the
// folder asks that one to come up and ends. 2, with the reason, when there is no display to
// show it on.
int RunOrderWindow(const std::string& sFolder, int argc, char** argv);
