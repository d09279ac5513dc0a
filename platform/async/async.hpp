#pragma once
// Everything of the async layer in one include.
#include "platform/async/channel.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/async/wait.hpp"
