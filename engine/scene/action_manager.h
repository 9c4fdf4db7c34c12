// Holds the running actions of every node and steps them once per frame (frame step 3, after the
// scheduler). Actions of a target run in the order they were started; a finished action is stopped
// and dropped in the step in which it ends. Targets are non-owning pointers: a node removes its
// actions when it is cleaned up or destroyed.
#pragma once

#include "engine/base/ref_counted.h"

#include <unordered_map>
#include <vector>

namespace raro {

class Action;
class Node;

class ActionManager {
public:
    static ActionManager& shared();
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one

    void addAction(const RefPtr<Action>& action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    std::size_t numberOfRunningActions(const Node* target) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);

    void update(float seconds);
    void clear();

private:
    struct Element {
        const Node* target { nullptr };
        std::vector<RefPtr<Action>> actions;
        bool paused { false };
    };

    Element* find(const Node* target) const;

    // Elements live in the map's own nodes (one allocation per target); the vector keeps the order
    // in which targets first got an action.
    std::unordered_map<const Node*, Element> m_byTarget;
    std::vector<Element*> m_elements;
};

}
