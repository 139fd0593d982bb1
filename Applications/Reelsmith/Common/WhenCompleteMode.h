#pragma once

// What happens after a successful batch.
enum WhenCompleteMode : int {
    WhenCompleteDoNothing = 0,
    WhenCompleteShutDown = 1,
    WhenCompleteHibernate = 2,
};
