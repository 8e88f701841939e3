// Class-wide state of the feature classes. A feature class keeps its state in class statics, so
// that every instance (the feature set, the vertical switcher, the message-queue server each build
// their own) acts on the same hardware state:
//   - the first instance builds the shared objects (its card handle, the features it owns),
//   - every instance counts itself,
//   - the last destructor deletes the shared objects and clears the built flag, so that a later
//     first instance builds them afresh.
// A feature class puts its shared objects in a struct of its own and holds one CFeatureShared of
// that struct as its first member; plain values (settings, changed flags) stay ordinary class
// statics with their initial values, living as long as the program.
//
//     class CFeature_KX9_Example {
//         struct Shared {
//             std::unique_ptr<CQRB6Card> card{OpenFeatureCard()};
//             CFeature_KX9_Other other;     // a feature it owns, built with it
//         };
//         CFeatureShared<Shared> _shared;   // first member: built before the constructor body runs
//     public:
//         virtual ~CFeature_KX9_Example() = default;
//         static CQRB6Card* Card() { return CFeatureShared<Shared>::Objects()->card.get(); }
//     };
//
// A class that needs only its card handle holds CFeatureShared<FeatureCardOnly, ItsClass>.
//
// Constructors of feature classes touch the hardware; never build a temporary instance.
#pragma once

#include "qrb6projects/classes/card.h"

#include <memory>

// The card handle every video feature class opens for itself: board 0, no error display, board
// types 0xCF, no host name. The handle may be unopened (no unit); callers check BoardOpened() or
// simply get false from its register calls.
inline CQRB6Card* OpenFeatureCard() { return new CQRB6Card(0, false, 0xCF, nullptr); }

// The shared objects of a feature class that needs nothing but its own card handle.
struct FeatureCardOnly {
    std::unique_ptr<CQRB6Card> card{OpenFeatureCard()};
};

// Owner tells classes apart that share the same kind of shared objects (FeatureCardOnly, say).
template <class Shared, class Owner = Shared>
class CFeatureShared {
public:
    CFeatureShared()
    {
        if (!s_built) {
            s_objects = new Shared();
            s_built = true;
        }
        ++s_count;
    }
    ~CFeatureShared()
    {
        if (s_count > 0 && --s_count == 0) {
            Shared* objects = s_objects;
            s_objects = nullptr;
            s_built = false;
            delete objects;
        }
    }
    CFeatureShared(const CFeatureShared&) = delete;
    CFeatureShared& operator=(const CFeatureShared&) = delete;

    // The shared objects (null while no instance lives).
    static Shared* Objects() { return s_objects; }
    static bool IsBuilt() { return s_built; }
    static int Count() { return s_count; }

    Shared* operator->() const { return s_objects; }
    Shared& operator*() const { return *s_objects; }

private:
    static inline bool s_built = false;
    static inline int s_count = 0;
    static inline Shared* s_objects = nullptr;
};

// The card handle of a class whose shared objects hold one as `card`; null while no instance of
// the class lives.
template <class Shared, class Owner = Shared>
CQRB6Card* SharedFeatureCard()
{
    Shared* objects = CFeatureShared<Shared, Owner>::Objects();
    return objects ? objects->card.get() : nullptr;
}
