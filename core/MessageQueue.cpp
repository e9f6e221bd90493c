/*
 * Emits the queue's member code here, so its users need only the declaration.
 */
#include "core/MessageQueueImpl.h"
#include "core/UIMessages.h"

template class MessageQueue<ToUIMessage>;
template class MessageQueue<FromUIMessage>;
