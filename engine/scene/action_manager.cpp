/*
 * Keeps the running actions of each target and steps them once per update(). A map finds a
 * target's element, while a list of pointers to the same elements fixes the stepping order.
 * Removing actions only empties an element; the end of update() drops the empty ones, so a step
 * may add or remove actions while the loop runs.
 */
#include "engine/scene/action_manager.h"

#include "engine/base/instance_slot.h"
#include "engine/scene/action.h"

#include <algorithm>

namespace raro {

ActionManager& ActionManager::shared()
{
    return sharedInstance<ActionManager>([] { return new ActionManager(); }, [](ActionManager* instance) { delete instance; });
}

void ActionManager::destroyInstance()
{
    endInstance<ActionManager>();
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    auto found = m_byTarget.find(target);
    return found == m_byTarget.end() ? nullptr : const_cast<Element*>(&found->second);
}

// The paused argument counts only when the target has no actions yet; otherwise the element keeps
// its state.
void ActionManager::addAction(const RefPtr<Action>& action, Node* target, bool paused)
{
    if (!action || !target)
        return;
    Element* element = find(target);
    if (!element) {
        element = &m_byTarget[target];
        element->target = target;
        element->paused = paused;
        // The list points at the map's own value, so the map must not move its values.
        m_elements.push_back(element);
    } else if (element->actions.empty()) {
        // A fresh start for the target (its address may belong to a new node by now).
        element->paused = paused;
    }
    element->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    for (Element* element : m_elements) {
        auto& list = element->actions;
        auto it = std::find(list.begin(), list.end(), RefPtr<Action>(action));
        if (it != list.end()) {
            // Erasing may drop the last other reference, so this one keeps the action alive
            // through stop().
            RefPtr<Action> keep = *it;
            list.erase(it);
            keep->stop();
            return;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target)
{
    Element* element = find(target);
    if (!element)
        return;
    // The list is emptied first, so stop() runs when the target no longer holds these actions.
    auto actions = std::move(element->actions);
    element->actions.clear();
    for (auto& action : actions)
        action->stop();
}

std::size_t ActionManager::numberOfRunningActions(const Node* target) const
{
    Element* element = find(target);
    return element ? element->actions.size() : 0;
}

// Without an element the call has no effect and is not remembered for actions added later.
void ActionManager::pauseTarget(const Node* target)
{
    if (Element* element = find(target))
        element->paused = true;
}

void ActionManager::resumeTarget(const Node* target)
{
    if (Element* element = find(target))
        element->paused = false;
}

void ActionManager::update(float seconds)
{
    // Targets added during the loop wait for the next update: with 3 elements at the start, a
    // fourth is not stepped now.
    const std::size_t count = m_elements.size();
    for (std::size_t i = 0; i < count && i < m_elements.size(); ++i) {
        Element* element = m_elements[i];
        if (element->paused)
            continue;
        // A step may stop other actions or start new ones; walk a snapshot and skip what was removed.
        auto snapshot = element->actions;
        for (auto& action : snapshot) {
            auto& live = element->actions;
            if (std::find(live.begin(), live.end(), action) == live.end())
                continue;
            action->step(seconds);
            if (action->isDone()) {
                // Searched again because the step may have removed this action or shifted the
                // list.
                auto it = std::find(live.begin(), live.end(), action);
                if (it != live.end()) {
                    live.erase(it);
                    action->stop();
                }
            }
        }
    }
    // Erasing the map entry destroys the element, which is fine here because remove_if tests each
    // pointer once and afterwards moves only pointers.
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [this](const Element* e) {
                                        if (!e->actions.empty())
                                            return false;
                                        const Node* target = e->target; // the key dies with the element
                                        m_byTarget.erase(target);
                                        return true;
                                    }),
                     m_elements.end());
}

// Drops the actions without calling stop(); the empty elements stay until the next update().
void ActionManager::clear()
{
    for (Element* element : m_elements)
        element->actions.clear();
}

}
