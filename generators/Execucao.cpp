#include "Execucao.h"

#include "DatabaseSession.h"
#include "Periodo.h"
#include "Progresso.h"
#include "TiposCorrecao.h"

#include <QEventLoop>

#include <climits>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

Execucao::Execucao(Trabalho trabalho, std::function<void()> cancelar)
    : m_cancelar(std::move(cancelar))
{
    QPromise<QString> promessa;
    m_futuro = promessa.future();
    promessa.start();
    m_thread = std::thread([promessa = std::move(promessa), trabalho = std::move(trabalho)]() mutable {
        try {
            promessa.addResult(trabalho(promessa));
        } catch (...) {
            // Dropped when the future was cancelled: a cut query's error is
            // no one's news.
            promessa.setException(std::current_exception());
        }
        promessa.finish();
    });
}

Execucao::~Execucao()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Execucao::Cancelar()
{
    if (m_cancelada)
        return;
    m_cancelada = true;
    m_futuro.cancel();
    if (m_cancelar)
        m_cancelar();
}

void Execucao::Aguardar(const std::function<void(QFutureWatcher<QString>& observador)>& acompanhar)
{
    QFutureWatcher<QString> observador;
    QEventLoop espera;
    QObject::connect(&observador, &QFutureWatcherBase::finished, &espera, &QEventLoop::quit);
    if (acompanhar)
        acompanhar(observador);
    observador.setFuture(m_futuro);
    if (!m_futuro.isFinished())
        espera.exec();
}

QString Execucao::TempoRestante(qsizetype examinadas, qsizetype total, qint64 decorridoMs)
{
    if (examinadas <= 0 || examinadas >= total || decorridoMs < MinimoParaEstimar)
        return {};
    const double restanteMs = double(decorridoMs) * double(total - examinadas) / double(examinadas);
    if (restanteMs < 60000.0)
        return u"menos de 1 min restante"_s;
    // Whole minutes, the nearest: "cerca de" says it is a guess.
    const qint64 minutos = qMax<qint64>(1, qint64(std::lround(restanteMs / 60000.0)));
    if (minutos == 1)
        return u"cerca de 1 min restante"_s;
    return u"cerca de %1 min restantes"_s.arg(minutos);
}

QString Execucao::TextoProgresso(qsizetype examinadas, qsizetype total, qint64 decorridoMs)
{
    QString texto = u"%1 de %2 registros examinados"_s.arg(QString::number(qMin(examinadas, total)),
                                                          QString::number(total));
    const QString restante = TempoRestante(examinadas, total, decorridoMs);
    if (!restante.isEmpty())
        texto += u", "_s + restante;
    return texto;
}

void AvisoDeProgresso::operator()(const Progresso& progresso)
{
    const qsizetype total = progresso.Total();
    if (total <= 0)
        return;
    if (!m_relogio.isValid()) {
        m_relogio.start();
        m_promessa.setProgressRange(0, int(qMin<qsizetype>(total, INT_MAX)));
    }
    const qsizetype examinadas = qMin(progresso.Examinadas(), total);
    const qint64 agora = m_relogio.elapsed();
    if (agora - m_ultimoAviso < IntervaloMs && examinadas < total)
        return;
    m_ultimoAviso = agora;
    m_promessa.setProgressValueAndText(int(qMin<qsizetype>(examinadas, INT_MAX)),
                                       Execucao::TextoProgresso(examinadas, total, agora));
}

std::unique_ptr<Execucao> Execucao::Gerar(const TipoCorrecao& tipo, DatabaseSession& sessao, const QString& mesItem)
{
    sessao.ResetCancel();
    const auto trabalho = [&tipo, &sessao, mesItem](QPromise<QString>& promessa) {
        AvisoDeProgresso aviso(promessa);
        Progresso* atual = nullptr;
        Progresso progresso([&aviso, &atual] { aviso(*atual); });
        atual = &progresso;
        return tipo.gerar(
            sessao,
            [&mesItem](QString& primeiroDia, QString& ultimoDia) {
                Periodo::ObterIntervaloPeriodo(mesItem, primeiroDia, ultimoDia);
            },
            &progresso);
    };
    return std::make_unique<Execucao>(trabalho, [&sessao] { sessao.Cancel(); });
}
