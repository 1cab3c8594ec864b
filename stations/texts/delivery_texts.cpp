/*
 * Words the outcome of a delivery by its kind of failure, adding the exit status or signal where
 * the kind has one. The system error is prepared beforehand and joined only to a failed start and
 * a failed journal write.
 */
#include "stations/texts/delivery_texts.h"

#include <string.h>

#include "files/texts/file_texts.h"

namespace rad::stations {

std::string deliveryFailureText(const DeliveryOutcome& outcome) {
  using Failure = DeliveryOutcome::Failure;
  // The reason in Russian, and the system's own name of the error beside it: what an
  // operator searches for.
  const char* name = outcome.error ? ::strerrorname_np(outcome.error) : nullptr;
  // With ENOENT this ends in "(ENOENT)"; an error number the C library has no name for is shown as
  // the number.
  const std::string error = !outcome.error ? ""
                                           : ": " + files::systemReason(outcome.error) + " (" +
                                                 (name ? std::string(name) : std::to_string(outcome.error)) + ")";
  switch (outcome.failure) {
    // No recorded failure is not yet success: only `delivered` makes the text empty.
    case Failure::None: return outcome.delivered ? "" : "не доставлено";
    case Failure::BadTarget: return "доставка настроена неверно: нет команды или адрес не годится";
    case Failure::BadMessage: return "переменная окружения тревоги не годится для передачи команде";
    case Failure::CannotStart: return "программа доставки не запустилась" + error;
    case Failure::ExitStatus: return "программа доставки завершилась с кодом " + std::to_string(outcome.exitStatus);
    case Failure::Signal: return "программа доставки прервана сигналом " + std::to_string(outcome.signal);
    case Failure::TimeLimit: return "программа доставки не уложилась в отведённое время и остановлена";
    case Failure::WriteFailed: return "запись в журнал не удалась" + error;
  }
  return "не доставлено";
}

}  // namespace rad::stations
