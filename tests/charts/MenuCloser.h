// Counts the popup menu's showings while it stands, closing each as soon as it shows, and
// notes where the first one stood.
#pragma once

#include "platform/forms/Menus.h"

#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QScreen>
#include <QTimer>

class MenuCloser {
public:
    explicit MenuCloser(TPopupMenu* pMenu)
        : m_pMenu(pMenu)
        , m_fnSaved(pMenu->OnPopup)
    {
        pMenu->OnPopup = [this](TObject* Sender) {
            m_nShown++;
            m_bOpening = true;
            if (m_fnSaved)
                m_fnSaved(Sender);
        };
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* pShown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!pShown || !m_bOpening)
                return;
            m_bOpening = false;
            if (m_ptFirst.x() < 0) {
                m_ptFirst = pShown->pos();
                m_iFirstRightGap = pShown->screen()->geometry().right() - pShown->geometry().right();
            }
            pShown->close();
        });
        m_timer.start(5);
    }
    ~MenuCloser() { m_pMenu->OnPopup = m_fnSaved; }
    MenuCloser(const MenuCloser&) = delete;
    MenuCloser& operator=(const MenuCloser&) = delete;

    // The first menu stood at the screen point; near the screen's right edge it is moved left
    // to fit.
    bool FirstShownAt(POINT at) const
    {
        return m_ptFirst.y() == at.y && (m_iFirstRightGap == 0 ? m_ptFirst.x() <= at.x : m_ptFirst.x() == at.x);
    }

    int m_nShown = 0;
    QPoint m_ptFirst {-1, -1};
    int m_iFirstRightGap = -1;

private:
    TPopupMenu* m_pMenu;
    TNotifyEvent m_fnSaved;
    QTimer m_timer;
    bool m_bOpening = false;
};
