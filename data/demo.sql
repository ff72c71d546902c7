-- Demo data of a small supermarket: a few sales for each kind of inconsistency
-- the tool looks for. Dates are computed from today, so the current month and
-- the month before always hold something to find.

INSERT INTO Empresa (IDEmpresa, Nome) VALUES (1, 'Supermercado Boa Vizinhança Ltda');

INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) VALUES
    (1, 'Nota Fiscal Eletrônica', '55', '1'),
    (2, 'Nota Fiscal de Consumidor Eletrônica', '65', '1');

INSERT INTO [Cartões de Crédito] (Código, Descrição, Plano_Conta) VALUES
    (1, 'VISA CRÉDITO', '1.1.03.001'),
    (2, 'MASTERCARD DÉBITO', '1.1.03.002'),
    (3, 'ELO CRÉDITO', '1.1.03.003'),
    (4, 'KRPOS HIPERCARD', '1.1.03.004'),
    (5, 'CABAL DÉBITO', '1.1.03.005');

-- Fiscal notes. 1001-1006: sales paid by card. 2001-2004: notes carrying the
-- same model and number twice, re-imported from XML after a database loss.
INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento, ValorTotalDaNota) VALUES
    (1001, 1, 4101, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours'), 100.00),
    (1002, 1, 4102, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours'), 200.00),
    (1003, 1, 4103, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+9 hours'), 89.90),
    (1004, 1, 4104, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+15 hours'), 45.37),
    (1005, 1, 4105, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+16 hours'), 23.50),
    (1006, 1, 4106, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+17 hours'), 12.80),
    (2001, 1, 1234, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of month', '+1 days', '+10 hours'), 150.00),
    (2002, 1, 1234, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of month', '+1 days', '+14 hours'), 157.40),
    (2003, 1, 987, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of month', '-1 months', '+5 days', '+9 hours'), 75.00),
    (2004, 1, 987, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of month', '-1 months', '+5 days', '+9 hours'), 75.00);

INSERT INTO NotasFiscais_Itens (Codigo, Codigo_NF, Codigo_Venda, Descrição, Valor) VALUES
    (1, 1001, 5001, 'Arroz tipo 1 5 kg', 100.00),
    (2, 1002, 5002, 'Azeite de oliva extra virgem', 200.00),
    (3, 1003, 5003, 'Café torrado e moído 500 g', 89.90),
    (4, 1004, 5004, 'Feijão carioca 1 kg', 45.37),
    (5, 1005, 5005, 'Pão de queijo congelado', 23.50),
    (6, 1006, 5006, 'Leite integral 1 L', 12.80);

-- Requests: 0 and 11 are the types whose card payments need a movement record.
INSERT INTO T008_Nfe_Solicitacoes (T008_ID, T008_IDNF, T008_Tipo, T008_DataHora) VALUES
    (1, 1001, 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours')),
    (2, 1002, 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours')),
    (3, 1003, 0, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+9 hours')),
    (4, 1004, 11, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+15 hours')),
    (5, 1005, 0, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+16 hours')),
    (6, 1006, 2, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+17 hours'));

INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados
    (T011_ID, IDCaixa, IDECF, IDVenda, T011_CCF, T011_COO, T011_DataHoraMovimento, T011_FormaDePagto, T011_GNF,
     T011_Historico, T011_IsEstornado, T011_Percentual, T011_Valor) VALUES
    (1, 3, 1, 5001, 812, 10233, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours', '+12 minutes'), 'Cartão', 40, 'VISA CRÉDITO', 0, 100, 100.00),
    (2, 3, 1, 5002, 813, 10240, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours', '+5 minutes'), 'Cartão', 41, 'ELO CRÉDITO', 0, 100, 200.00),
    (3, 2, 1, 5003, 520, 8801, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+9 hours', '+47 minutes'), 'Cartão', 22, 'VISA CRÉDITO  [3x sem juros]', 0, 100, 89.90),
    (4, 2, 1, 5004, 521, 8815, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+15 hours', '+31 minutes'), 'Cartão', 23, 'MASTERCARD - DÉBITO', 0, 100, 45.37),
    (5, 1, 1, 5005, 330, 7702, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+16 hours', '+8 minutes'), 'Cartão', 12, 'KR-POS Hipercard', 0, 100, 23.50),
    (6, 1, 1, 5006, 331, 7710, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-1 days', '+17 hours', '+2 minutes'), 'Dinheiro', 13, 'DINHEIRO', 0, 100, 12.80);

INSERT INTO [Movimentações em Vendas] (Código, Código_Venda, Funcionário, Data, Valor) VALUES
    (1, 5001, 17, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours'), 100.00),
    (2, 5002, 17, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours'), 200.00),
    (3, 5003, 23, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+9 hours'), 89.90),
    (4, 5004, 23, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-2 days', '+15 hours'), 45.37);

-- Sale 5001 was split over three card movements whose cents don't add up to
-- the note (3 x 33.33 = 99.99); sale 5002 over two.
INSERT INTO [Movimentações em Cartões de Crédito]
    (Código, Cartão, Código_Venda, Data_Movimento, Data_Vencimento, Número_Cupom_Fiscal, Plano_Conta, Origem, Remessa,
     Valor, Valor_Juros_Factory, Valor_Líquido_Factory, IsSelecionar, KM, Media, IsParcela, CodigoNSU, CodigoAUT,
     NumParcela, IDFuncionario, IsPDVChecked, TaxaAplicada, TaxaAdiantamento, IDCaixa) VALUES
    (90001, 1, 5001, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours', '+12 minutes'), strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '+27 days', '+10 hours', '+12 minutes'), 0, '1.1.03.001', 'VENDA', 0, 33.33, 0, 0, 0, 0, 0, 1, '0', '0', 1, 17, 0, 0, 0, 3),
    (90002, 1, 5001, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours', '+12 minutes'), strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '+57 days', '+10 hours', '+12 minutes'), 0, '1.1.03.001', 'VENDA', 0, 33.33, 0, 0, 0, 0, 0, 1, '0', '0', 2, 17, 0, 0, 0, 3),
    (90003, 1, 5001, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+10 hours', '+12 minutes'), strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '+87 days', '+10 hours', '+12 minutes'), 0, '1.1.03.001', 'VENDA', 0, 33.33, 0, 0, 0, 0, 0, 1, '0', '0', 3, 17, 0, 0, 0, 3),
    (90004, 3, 5002, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours', '+5 minutes'), strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '+27 days', '+11 hours', '+5 minutes'), 0, '1.1.03.003', 'VENDA', 0, 100.01, 0, 0, 0, 0, 0, 1, '0', '0', 1, 17, 0, 0, 0, 3),
    (90005, 3, 5002, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '-3 days', '+11 hours', '+5 minutes'), strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', 'start of day', '+57 days', '+11 hours', '+5 minutes'), 0, '1.1.03.003', 'VENDA', 0, 100.01, 0, 0, 0, 0, 0, 1, '0', '0', 2, 17, 0, 0, 0, 3);

-- Returns of the duplicated notes. Keys: cUF, AAMM, CNPJ, model, series,
-- number, emission type, code and check digit. 2002 and 2004 carry the key of
-- another note; their returns are the ones to remove.
INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso, T009_XML_Zip) VALUES
    (1, 2001, '35' || substr(strftime('%Y%m', 'now', 'localtime'), 3) || '12345678000190' || '55' || '001' || '000001234' || '1' || '48213077' || '3', NULL),
    (2, 2002, '35' || substr(strftime('%Y%m', 'now', 'localtime'), 3) || '12345678000190' || '55' || '001' || '000001233' || '1' || '70215564' || '8', NULL),
    (3, 2003, '35' || substr(strftime('%Y%m', 'now', 'localtime', 'start of month', '-1 months'), 3) || '12345678000190' || '55' || '001' || '000000987' || '1' || '11029384' || '5', NULL),
    (4, 2004, '35' || substr(strftime('%Y%m', 'now', 'localtime', 'start of month', '-1 months'), 3) || '12345678000190' || '55' || '002' || '000000987' || '1' || '66391020' || '1', NULL);
