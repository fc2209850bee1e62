// The roots of the form library: objects, notify events and owned components.
#pragma once

#include <functional>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

typedef std::function<void(TObject* Sender)> TNotifyEvent;

// A component is owned by its owner, which deletes it (newest first) when it goes.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return m_pOwner; }
    int ComponentCount() const { return static_cast<int>(m_aComponents.size()); }
    TComponent* Components(int Index) const { return m_aComponents[static_cast<size_t>(Index)]; }

    int Tag = 0;

protected:
    void DestroyComponents();

private:
    TComponent* m_pOwner;
    std::vector<TComponent*> m_aComponents;
};
