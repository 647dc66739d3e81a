/*
 * Hands a group's item attributes to a COM client in portions, starting at Position. It works on
 * the live item list, not on a snapshot: each call to Next or Skip takes the current count, and
 * Position is an index into the list as it is then. Next builds its portion in a TAttributesArray,
 * which frees everything on an exception and gives up ownership only when the array is complete.
 */
#include "opcserver/OpcEngineServer_ItemEnumerator.h"

#include <iterator>

#include "opcserver/OpcEngineServer_Enumerators.h"
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

namespace {

// An attributes array with its strings and variants, freed as a whole unless handed out.
class TAttributesArray {
public:
    explicit TAttributesArray(ULONG count) : block_(platform::TTaskMem<OPCITEMATTRIBUTES>::Alloc(count)) {}
    TAttributesArray(const TAttributesArray&) = delete;
    TAttributesArray& operator=(const TAttributesArray&) = delete;
    ~TAttributesArray() {
        // Only the filled records are visited; the others hold no strings or variant to free.
        for (ULONG i = 0; i < filled_; ++i) {
            CoTaskMemFree(block_[i].szAccessPath);
            CoTaskMemFree(block_[i].szItemID);
            VariantClear(&block_[i].vEUInfo);
        }
    }
    void Fill(const TGroupItemImpl& item) {
        item.FillItemAttributes(block_[filled_]);
        // Counted after the fill succeeded, so the destructor does not touch a record whose fill
        // threw.
        ++filled_;
    }
    OPCITEMATTRIBUTES* Detach() {
        // The strings now belong to the receiver along with the block, so the destructor must find
        // no records to free.
        filled_ = 0;
        return block_.Detach();
    }

private:
    platform::TTaskMem<OPCITEMATTRIBUTES> block_;
    ULONG filled_ = 0;
};

}  // namespace

// groupRef_ is built from the group's IUnknown to keep the group alive for as long as the plain
// reference group_ is used.
TItemEnumerator::TItemEnumerator(TGroupImpl& group, ULONG position)
    : group_(group), groupRef_(group.Unknown()), Position(position) {}

STDMETHODIMP TItemEnumerator::Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) {
    try {
        if (!ppItemArray) return E_POINTER;
        *ppItemArray = nullptr;
        if (pceltFetched) *pceltFetched = 0;
        TNextStep step = NextStep(static_cast<ULONG>(group_.GroupItems.Count()), Position, celt);
        if (FAILED(step.Result)) return step.Result;
        ULONG n = step.Fetched;
        if (n > 0) {
            TAttributesArray array(n);
            auto it = group_.GroupItems.Items().begin();
            // A list has no random access, so every call walks from the first item to Position.
            std::advance(it, Position);
            for (ULONG i = 0; i < n; ++i, ++it) array.Fill(**it);
            *ppItemArray = array.Detach();
            // Moved only once the array is complete: after an exception the client can repeat the
            // call and get the same items.
            Position += n;
        }
        if (pceltFetched) *pceltFetched = n;
        return step.Result;
    } catch (...) {
        return ComBoundaryResult("IEnumOPCItemAttributes::Next");
    }
}

STDMETHODIMP TItemEnumerator::Skip(ULONG celt) {
    try {
        ULONG count = static_cast<ULONG>(group_.GroupItems.Count());
        // With Position 5 and 3 items left, skipping starts from 3, the end of the list.
        if (Position > count) Position = count;  // items went since the last call
        return SkipPosition(count, celt, Position);
    } catch (...) {
        return ComBoundaryResult("IEnumOPCItemAttributes::Skip");
    }
}

STDMETHODIMP TItemEnumerator::Reset() {
    Position = 0;
    return S_OK;
}

STDMETHODIMP TItemEnumerator::Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) {
    try {
        if (!ppEnumItemAttributes) return E_POINTER;
        *ppEnumItemAttributes = nullptr;
        // The clone goes on from the same Position but moves independently afterwards, over the
        // same live list.
        platform::TComPtr<IEnumOPCItemAttributes> clone(new TItemEnumerator(group_, Position));
        *ppEnumItemAttributes = clone.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IEnumOPCItemAttributes::Clone");
    }
}

}  // namespace opcserver
