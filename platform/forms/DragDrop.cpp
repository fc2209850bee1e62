/*
 * Carries plain text from one control to another on top of Qt's drag events. Registering a target
 * installs an event filter on the control's widget, and the filter turns a drop into a call of the
 * target's handler with the text and a screen point. A map from control to filter records who is
 * registered. The widget owns the filter, and the map holds a guarded pointer that turns null when
 * the widget is destroyed first.
 */
#include "platform/forms/DragDrop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>

namespace {

const char* const kTextFormat = "text/plain";

// Watches a widget's drag events for its control.
class CDropFilter : public QObject {
public:
    explicit CDropFilter(TTextDropEvent onDrop)
        : m_onDrop(std::move(onDrop))
    {
    }

    // Drag events are answered here and kept from the widget by returning true; other events take
    // their usual way.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(pEvent);
            // Text only, and only as a copy.
            if (e->mimeData() && e->mimeData()->hasFormat(kTextFormat) && (e->possibleActions() & Qt::CopyAction)) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragLeave: return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(pEvent);
            bool bTaken = false;
            if (e->mimeData() && e->mimeData()->hasFormat(kTextFormat) && (e->possibleActions() & Qt::CopyAction)) {
                const QByteArray bytes = e->mimeData()->data(kTextFormat);
                auto* pWidget = static_cast<QWidget*>(pObject);
                // Qt gives the position relative to the widget, while the handler expects a screen
                // point.
                const QPoint pt = pWidget->mapToGlobal(e->position().toPoint());
                bTaken = m_onDrop && m_onDrop(std::string(bytes.constData(), size_t(bytes.size())), POINT {pt.x(), pt.y()});
            }
            // The handler's answer travels back to the source: an ignored drop makes its
            // DoDragText return false.
            if (bTaken) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        default: return QObject::eventFilter(pObject, pEvent);
        }
    }

private:
    TTextDropEvent m_onDrop;
};

std::map<const TControl*, QPointer<CDropFilter>>& Targets()
{
    static std::map<const TControl*, QPointer<CDropFilter>> s_Targets;
    return s_Targets;
}

} // namespace

bool DoDragText(TControl* pSource, const std::string& sText)
{
    QWidget* pWidget = pSource ? pSource->Widget() : nullptr;
    if (!pWidget)
        return false;
    auto* pDrag = new QDrag(pWidget);
    auto* pData = new QMimeData;
    pData->setData(kTextFormat, QByteArray(sText.data(), qsizetype(sText.size())));
    // The drag now owns the mime data, and Qt disposes of the drag itself after exec, so neither
    // is deleted here.
    pDrag->setMimeData(pData);
    // The loop ends on the button going up (a drop) or Esc (a cancel).
    return pDrag->exec(Qt::CopyAction) == Qt::CopyAction;
}

bool RegisterTextDropTarget(TControl* pControl, TTextDropEvent OnDrop)
{
    QWidget* pWidget = pControl ? pControl->Widget() : nullptr;
    if (!pWidget || IsTextDropTarget(pControl))
        return false;
    auto* pFilter = new CDropFilter(std::move(OnDrop));
    pFilter->setParent(pWidget);
    pWidget->installEventFilter(pFilter);
    pWidget->setAcceptDrops(true);
    // This may overwrite an entry whose filter died with its widget, which IsTextDropTarget does
    // not count as registered.
    Targets()[pControl] = pFilter;
    return true;
}

void RevokeTextDropTarget(TControl* pControl)
{
    auto it = Targets().find(pControl);
    if (it == Targets().end())
        return;
    // A null pointer means the widget has already taken its filter along; then the entry goes
    // without the control being touched.
    if (it->second) {
        if (QWidget* pWidget = pControl->Widget()) {
            pWidget->removeEventFilter(it->second);
            pWidget->setAcceptDrops(false);
        }
        delete it->second.data();
    }
    Targets().erase(it);
}

bool IsTextDropTarget(const TControl* pControl)
{
    auto it = Targets().find(pControl);
    return it != Targets().end() && it->second;
}
