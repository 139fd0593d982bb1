/*
 * Hashes an input in pieces of 64 KiB, so that its size is not bound by memory, and adds the salt
 * last; the pointer overload refuses null and hands on to the other.
 */
#include "BaseFacets/Md5.h"

#include "Velmora/Core/Interfaces/Exceptions.h"

#include <QCryptographicHash>

namespace Velmora::Core {

std::string MD5Generate(IDataInput& input, const std::string& salt)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t read = input.Read(buffer, sizeof buffer);
        // A read of zero bytes ends the input.
        if (read == 0)
            break;
        hash.addData(buffer, int(read));
    }
    hash.addData(salt.data(), int(salt.size()));
    return hash.result().toHex().toUpper().toStdString();
}

std::string MD5Generate(const DataInputPtr& input, const std::string& salt)
{
    if (!input)
        VELMORA_THROW(std::invalid_argument("MD5Generate: no input"));
    return MD5Generate(*input, salt);
}

} // namespace Velmora::Core
