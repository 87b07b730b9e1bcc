#include "app/single_instance.h"

#include <QLockFile>

// The system starts one copy of an application bundle; a second start activates the first.
OnlyInstance::OnlyInstance() = default;
OnlyInstance::~OnlyInstance() = default;

void OnlyInstance::activate()
{
    if (on_activate)
        on_activate();
}

std::unique_ptr<OnlyInstance> claim_only_instance_of_this_session()
{
    return std::make_unique<OnlyInstance>();
}
