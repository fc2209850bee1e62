// The login dialog: the server list, the account, the proxy settings and a progress line
// while the connection is made. Its connect button runs the blocking connect sequence on
// the GUI thread, tries the next servers in turn, then starts a worker thread that builds
// the market set while the dialog shows the markets being loaded. Closing the dialog waits
// for that worker while handling the messages it sends.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPRadioButton.h"
#include "dio/ServerSettings.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <atomic>
#include <thread>

enum : UINT {
    UM_LOGIN_UPDATE_MARKETS = WM_USER + 1707,
    UM_LOGIN_NEXT_SERVER = WM_USER + 1720,
};

class TMFrame;

class TClientRight : public TForm {
public:
    TClientRight(TMFrame* pFrame, bool bReconnect);
    ~TClientRight() override;

    void WndProc(TMessage& Message) override;

    void FormCreate();
    void FormClose();
    // bSender: the user pressed the button (not a next-server attempt).
    void Button1Click(bool bSender);
    void ListBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void RadioRule();
    void Button4Click();
    void Timer1Timer();
    void NextServer();
    void SelectServer(int iIndex);
    void StartProgress();
    void StopProgress();
    void SetProgress(int nCount, int iIndex);
    void SetStatus(const char* szUtf8, TColor crText = clWindowText);

    // The worker runs or has ended and the dialog has not yet closed after it.
    bool WorkerStarted() const { return m_bWorkerStarted; }

    // Server list editing.
    void N2Click();
    void XPButton1Click();
    void N3Click();

    TImage* Image2;
    TXPListBox* ListBox1;
    TXPEdit* Edit1;
    TXPEdit* Edit2;
    TXPCheckBox* CheckBox1;
    TXPCheckBox* CheckBox4;
    TXPButton* Button1;
    TXPButton* Button3;
    TXPButton* Button2;
    TXPButton* Button4;
    TLabel* Label6;
    TPanel* Panel2;
    TPanel* Image1;
    TTimer* Timer1;
    TGroupBox* GroupBox2;
    TXPButton* Button5;
    TXPButton* XPButton1;
    TXPButton* Button7;
    TXPCheckBox* CheckBox3;
    TXPCheckBox* XPCheckBox1;
    TGroupBox* GroupBox1;
    TXPRadioButton* XPRadioButton2; // HTTP
    TXPRadioButton* XPRadioButton3; // SOCKS 5
    TXPRadioButton* XPRadioButton4; // SOCKS 4
    TXPEdit* Edit_proxy_add;
    TXPEdit* Edit_proxy_port;
    TXPCheckBox* CheckBox2;
    TXPEdit* Edit_Proxy_user;
    TXPEdit* Edit_Proxy_Pass;

    SERVERENTRY m_aServers[SERVER_LIST_MAX] = {};
    int m_nServers = 0;
    bool m_bSavePass = true;
    char m_szUserName[32] = {};
    char m_szPassword[32] = {};
    int m_nFirstServer = 0;
    bool m_bProgressRunning = false;
    int m_nProgressTarget = 0;
    int m_nProgressEnd = 0;
    bool m_bReconnect;

private:
    void StartWorker();
    void DrawBanner();
    void JoinWorker();

    TMFrame* m_pFrame;
    std::thread m_Worker;
    std::atomic<bool> m_bBuilt {false};
    bool m_bWorkerStarted = false;
    bool m_bClosing = false; // waiting for the worker
};

// The server editor: one entry's name, address, network type and port.
class TForm_AddSrv : public TForm {
public:
    explicit TForm_AddSrv(TComponent* AOwner);
    // Checks the fields; false keeps the editor open.
    bool Button1Click();

    TXPEdit* Edit_Co;
    TXPEdit* Edit_IP;
    TXPRadioButton* RadioButton1;
    TXPRadioButton* RadioButton2;
    TLabel* Label4;
    TLabel* Label3;
    TXPEdit* Edit1;
    TXPButton* Button1;
    TXPButton* Button2;
};

// The login dialog while one is open.
extern TClientRight* g_pClientRight;

// The port text of the editor: 1 to 65535, else 0.
int ParseServerPort(const char* szText);
// Hook for the tests: runs instead of ShowModal on each server editor, answering its result.
extern std::function<int(TForm_AddSrv&)> g_fnRunServerEditor;
