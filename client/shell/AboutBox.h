// The help menu's boxes: the about box with the banner and the build number, and the user
// information box with the installation's own texts, and, while connected, the user name and
// the data server.
#pragma once

#include "controls/XPButton.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <cstdint>
#include <string>

// The program's build number.
extern const uint32_t g_dwBuildNumber;
// "major.minor.build": n / 10000000, n % 10000000 / 10000, n % 10000.
std::string FormatBuildNumber(uint32_t n);

class Trighrbox : public TForm {
public:
    explicit Trighrbox(TComponent* AOwner);
    ~Trighrbox() override;

    void FormCreate();
    void Label8Click();
    void Label10Click();

    TImage* Image1;
    TLabel* Label3;
    TLabel* Label6;
    TLabel* Label8; // web address
    TLabel* Label10; // build number
    TPanel* Panel1;
    TXPButton* Button1;

    // The box while it is open.
    static Trighrbox* m_pOpen;
};

class TAboutBox : public TForm {
public:
    explicit TAboutBox(TComponent* AOwner);
    ~TAboutBox() override;

    void FillUserInfo();
    void FormPaint();

    TLabel* Label1; // title, drawn by FormPaint
    TLabel* Label6;
    TLabel* Label9; // server
    TLabel* Label2;
    TLabel* Label7; // user name
    TLabel* Label3; // company
    TLabel* Label5; // telephone
    TPanel* Panel2;
    TXPButton* OKButton;

    int m_bLoggedIn = 0;
    char m_szUserName[32] = {};

    static TAboutBox* m_pOpen;
};
