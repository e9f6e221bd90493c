#pragma once
// Every event class of the event bus.
#include "core/AIEvents.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
