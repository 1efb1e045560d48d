/*
 * Reads from the store file when it checks as valid and from the legacy serializer otherwise, and
 * always writes through a new file serializer.
 */
#include "storage/PERSerializerFactory.h"

#include "storage/PERLegacyLocalSerializer.h"
#include "storage/PERLocalSerializer.h"

ns::Ref<PERReader> PERSerializerFactory::getReader() {
    auto file = PERLocalSerializer::create();
    if (file->hasValidData()) return file;
    return PERLegacyLocalSerializer::create();
}

ns::Ref<PERWriter> PERSerializerFactory::getWriter() { return PERLocalSerializer::create(); }
